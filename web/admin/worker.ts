// What the worker monitor reads and how it names it.

export interface WorkerJob {
  job_id: string
  function: string
  enqueue_time?: string | null
}

export interface WorkerStats {
  queued: number
  running: number
  complete: number
  failed: number
  running_jobs: WorkerJob[]
  queued_jobs: WorkerJob[]
}

export const WORKER_REFRESH_MS = 5000

/** A task name with its words apart ("recalculate_pack_tags" reads "recalculate pack tags"), or "—". */
export function taskLabel(name: string | null | undefined): string {
  return name ? name.replaceAll('_', ' ') : '—'
}

export interface WorkerCounter {
  key: 'queued' | 'running' | 'complete' | 'failed'
  label: string
  /** The colour of the number: always, or only above 0. */
  tone: string
  always?: boolean
}

export const WORKER_COUNTERS: readonly WorkerCounter[] = [
  { key: 'queued', label: 'В очереди', tone: 'text-amber-400' },
  { key: 'running', label: 'Выполняется', tone: 'text-sky-400' },
  { key: 'complete', label: 'Завершено', tone: 'text-emerald-400', always: true },
  { key: 'failed', label: 'Ошибки', tone: 'text-red-400' },
]

export function counterTone(counter: WorkerCounter, value: number): string {
  return counter.always || value > 0 ? counter.tone : ''
}
