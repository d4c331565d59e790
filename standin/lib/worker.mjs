// The service's background worker as the stand-in plays it: a queue of jobs
// that go queued → running → complete (or failed when their effect throws),
// one step every `stepMs`, at most `concurrency` running at once. A job's
// effect (tagging a sample, recalculating a pack's tags) happens when it
// completes. The worker lives in state.worker and goes with /__test/reset.
//
// Test control (not part of the service):
//   POST /__test/worker  { paused?, stepMs?, steps? (advance that many steps now), enqueue? (a task name) }
//   -> the worker's counts and jobs, as GET /api/v1/admin/stats/worker shows them
import { randomBytes } from 'node:crypto'

const DEFAULTS = { stepMs: 2000, concurrency: 2 }

export function workerOf(state) {
  state.worker ??= { ...DEFAULTS, paused: false, jobs: [], complete: 0, failed: 0, timer: null }
  return state.worker
}

/** Queues a job; `effect` runs when it completes. */
export function enqueueJob(state, name, effect = () => {}) {
  const worker = workerOf(state)
  const job = {
    job_id: randomBytes(16).toString('hex'),
    function: name,
    enqueue_time: new Date().toISOString(),
    status: 'queued',
    effect,
  }
  worker.jobs.push(job)
  schedule(state, worker)
  return job
}

/** One step: the running jobs end, then waiting ones start, oldest first. */
export function stepWorker(worker) {
  for (const job of worker.jobs.filter((j) => j.status === 'running')) {
    try {
      job.effect()
      worker.complete++
    } catch {
      worker.failed++
    }
    job.status = 'done'
  }
  worker.jobs = worker.jobs.filter((j) => j.status !== 'done')
  for (const job of worker.jobs.slice(0, worker.concurrency)) job.status = 'running'
}

function schedule(state, worker) {
  if (worker.timer || worker.paused || !worker.jobs.length) return
  worker.timer = setTimeout(() => {
    worker.timer = null
    // A reset replaced the worker: this one stops.
    if (state.worker !== worker) return
    stepWorker(worker)
    schedule(state, worker)
  }, worker.stepMs)
  worker.timer.unref?.()
}

const entry = ({ job_id, function: name, enqueue_time }) => ({ job_id, function: name, enqueue_time })

export function workerStats(state) {
  const worker = workerOf(state)
  const running = worker.jobs.filter((j) => j.status === 'running')
  const queued = worker.jobs.filter((j) => j.status === 'queued')
  return {
    queued: queued.length,
    running: running.length,
    complete: worker.complete,
    failed: worker.failed,
    running_jobs: running.map(entry),
    queued_jobs: queued.map(entry),
  }
}

export function registerWorkerControl(api) {
  const { state } = api
  api.post('/__test/worker', (req, res, { send, json }) => {
    const { paused, stepMs, steps = 0, enqueue } = json() ?? {}
    const worker = workerOf(state)
    if (typeof stepMs === 'number' && stepMs > 0) worker.stepMs = stepMs
    if (typeof paused === 'boolean') worker.paused = paused
    if (worker.paused && worker.timer) {
      clearTimeout(worker.timer)
      worker.timer = null
    }
    if (typeof enqueue === 'string') enqueueJob(state, enqueue)
    for (let i = 0; i < steps; i++) stepWorker(worker)
    schedule(state, worker)
    send(200, workerStats(state))
  })
}
