// Routes of the administrators' API: every handler registered through
// `adminRoutes` first demands a signed-in administrator (401 without a
// valid token, 403 for any other role), as the service does.
export const ADMIN_PREFIX = '/api/v1/admin/'

export function adminRoutes(api) {
  const routes = {}
  for (const method of ['get', 'post', 'put', 'patch', 'delete']) {
    routes[method] = (pattern, handler) => {
      if (!pattern.startsWith(ADMIN_PREFIX)) throw new Error(`not an admin path: ${pattern}`)
      api[method](pattern, (req, res, ctx) => {
        const admin = ctx.requireUser(['admin'])
        if (admin) return handler(req, res, ctx, admin)
      })
    }
  }
  return routes
}
