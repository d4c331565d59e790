// What tests use to steer the stand-in, under /__test/ (never part of the
// real service):
//   POST   /__test/reset                  reseed everything; clears faults and the log
//   GET    /__test/log[?method=&path=]    the request log (oldest first; /__test and OPTIONS not logged)
//   DELETE /__test/log                    empty the log
//   POST   /__test/faults                 add a fault rule: { method?, path, query?, status?, body?,
//                                         delayMs?, drop?, hold?, times? }; path is exact, may hold
//                                         :param segments, or end in "*" for a prefix; query
//                                         ({ page: "2" }) limits it to requests whose query holds
//                                         those values; drop closes the connection unanswered; hold
//                                         parks the request until /__test/faults/release (before
//                                         any delay); delayMs alone delays the real answer; times
//                                         limits how often
//   GET    /__test/faults/held            the requests parked now: [{ method, path, at }] (at: when
//                                         each came in, milliseconds since the epoch)
//   POST   /__test/faults/release         let every parked request go on: { released: n }
//   DELETE /__test/faults                 remove every rule
//   POST   /__test/config                 change state.config (e.g. { accessTtlMs: 1000 })
//   POST   /__test/tokens/expire          expire access tokens: { email? } (all when absent)
//   GET    /__test/telegram               the Telegram sessions: [{ session_token, status, ... }]
//   POST   /__test/telegram/:token        set a session: { status, email? (whose tokens an
//                                         "authorized" answer carries), linked_account_id? }
//   GET    /__test/objects/*key           an object's bytes from the store, no signature
//   GET    /__test/routes[?prefix=]       the registered routes [{ method, pattern }], in match order
import { seedState } from './state.mjs'

let nextFaultId = 1

function compilePath(path) {
  const prefix = path.endsWith('*')
  const body = (prefix ? path.slice(0, -1) : path)
    .replace(/[.+?^${}()|[\]\\]/g, '\\$&')
    .replace(/:(\w+)/g, '[^/]+')
  return new RegExp(`^${body}${prefix ? '' : '/?$'}`)
}

const queryHolds = (wanted, params) =>
  Object.entries(wanted ?? {}).every(([key, value]) => params.get(key) === String(value))

/** The first fault rule for this request, used up by one; null when none. */
export function takeFault(state, method, url) {
  const rule = state.faults.find(
    (f) =>
      (!f.method || f.method.toUpperCase() === method) &&
      compilePath(f.path).test(url.pathname) &&
      queryHolds(f.query, url.searchParams),
  )
  if (!rule) return null
  if (rule.times != null && --rule.times <= 0) state.faults.splice(state.faults.indexOf(rule), 1)
  return rule
}

export function logEntry(req, url, body, status) {
  const text = body.length <= 65536 ? body.toString('utf8') : `<${body.length} bytes>`
  return {
    method: req.method,
    path: url.pathname,
    query: url.search.replace(/^\?/, ''),
    headers: {
      authorization: req.headers.authorization ?? null,
      'content-type': req.headers['content-type'] ?? null,
      origin: req.headers.origin ?? null,
    },
    body: text,
    status,
    at: Date.now(),
  }
}

export function registerTestRoutes(api) {
  const { state } = api
  const release = () => state.held.splice(0).map(({ go }) => go()).length
  api.post('/__test/reset', async (req, res, { send }) => {
    release()
    await seedState(state)
    send(204)
  })
  api.get('/__test/log', (req, res, { send, query }) => {
    const method = query.get('method')
    const path = query.get('path')
    send(
      200,
      state.log.filter((e) => (!method || e.method === method.toUpperCase()) && (!path || compilePath(path).test(e.path))),
    )
  })
  api.delete('/__test/log', (req, res, { send }) => {
    state.log.length = 0
    send(204)
  })
  api.post('/__test/faults', (req, res, { send, json }) => {
    const rule = { id: nextFaultId++, ...json() }
    if (typeof rule.path !== 'string') return send(400, { detail: 'path required' })
    state.faults.push(rule)
    send(201, rule)
  })
  api.get('/__test/faults/held', (req, res, { send }) => {
    send(200, state.held.map(({ method, path, at }) => ({ method, path, at })))
  })
  api.post('/__test/faults/release', (req, res, { send }) => {
    send(200, { released: release() })
  })
  api.delete('/__test/faults', (req, res, { send }) => {
    state.faults.length = 0
    send(204)
  })
  api.post('/__test/config', (req, res, { send, json }) => {
    Object.assign(state.config, json())
    send(200, state.config)
  })
  api.post('/__test/tokens/expire', (req, res, { send, json }) => {
    const email = json()?.email
    const user = email ? state.users.find((u) => u.email === email) : null
    for (const entry of state.tokens.access.values()) {
      if (!email || entry.userId === user?.id) entry.expiresAt = 0
    }
    send(204)
  })
  api.get('/__test/telegram', (req, res, { send }) => {
    send(200, [...state.telegram.entries()].map(([session_token, s]) => ({ session_token, ...s })))
  })
  api.post('/__test/telegram/:token', (req, res, { send, json, params }) => {
    const session = state.telegram.get(params.token)
    if (!session) return send(404, { detail: 'no such session' })
    const { status, email, linked_account_id } = json() ?? {}
    if (status) session.status = status
    if (email) session.signInUserId = state.users.find((u) => u.email === email)?.id ?? null
    if (linked_account_id !== undefined) session.linkedAccountId = linked_account_id
    send(200, { session_token: params.token, ...session })
  })
  api.get('/__test/routes', (req, res, { send, query }) => {
    const prefix = query.get('prefix') ?? ''
    send(200, api.routeList().filter((r) => r.pattern.startsWith(prefix)))
  })
  api.get('/__test/objects/*key', (req, res, { send, params }) => {
    const object = state.objects.get(params.key)
    if (!object) return send(404, { detail: 'no such object' })
    send(200, object.body, { 'Content-Type': object.contentType })
  })
}
