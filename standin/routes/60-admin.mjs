// The administrators' API (see lib/admin.mjs for the role check every route
// gets) and the worker's test control.
import { adminRoutes } from '../lib/admin.mjs'
import { registerWorkerControl, workerStats } from '../lib/worker.mjs'

export default function register(api) {
  const { state } = api
  const admin = adminRoutes(api)
  registerWorkerControl(api)

  admin.get('/api/v1/admin/stats/worker', (req, res, ctx) => ctx.send(200, workerStats(state)))
}
