// Stand-in controls the admin browser tests use beyond the shared harness.
import { standinUrl } from '../support/harness'

async function call<T>(method: string, path: string, body?: unknown): Promise<T> {
  const response = await fetch(standinUrl(path), {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`)
  return (await response.json()) as T
}

export interface WorkerState {
  queued: number
  running: number
  complete: number
  failed: number
  queued_jobs: Array<{ function: string }>
  running_jobs: Array<{ function: string }>
}

/** Steers the stand-in's worker: pause it, change its step, advance it, queue a job. */
export const steerWorker = (control: { paused?: boolean; stepMs?: number; steps?: number; enqueue?: string }) =>
  call<WorkerState>('POST', '/__test/worker', control)

export const routesUnder = (prefix: string) =>
  call<Array<{ method: string; pattern: string }>>('GET', `/__test/routes?prefix=${encodeURIComponent(prefix)}`)
