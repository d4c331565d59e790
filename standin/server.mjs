// Local stand-in of the Lirvat service (REST API, object storage, update
// feed) for the tests and the demo run. In memory, seeded at start (users,
// catalogue, audio: see lib/state.mjs); test controls under /__test/ (see
// lib/testing.mjs). Each file in routes/ adds handlers:
//   export default function register(api) { api.get('/api/v1/...', handler) }
// Patterns: ":name" matches one path segment, "*name" the rest of the path.
// Routes match in registration order (route files by name), so register a
// static path before a parameter at the same place.
// A handler gets (req, res, ctx) with ctx = {
//   params, query (URLSearchParams), body (Buffer), json() (parsed body; bad
//   JSON answers 400), send(status, value, headers), state (api.state), url,
//   baseUrl (this server as the client reached it),
//   user (the bearer's user or null),
//   requireUser(roles?) (the user, or null after answering 401 without a
//     valid token / 403 for a role not in `roles`),
//   records: { sample(row), pack(row, { withSamples }), user(row), tags(ids) },
//   paged(items, defaultLimit), signedUrl(objectKey, ttlMs),
//   uploadSlot(objectKey) (an UploadSlot whose PUT stores the bytes under objectKey) }
// CORS: the app's origin (lirvat://localhost) and loopback http origins.
import { createServer } from 'node:http'
import { readdirSync } from 'node:fs'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { join } from 'node:path'
import { seedState } from './lib/state.mjs'
import { bearerUser, createUploadSlot, packRecord, paged, sampleRecord, signedUrl, tagsOf, userRecord } from './lib/records.mjs'
import { logEntry, registerTestRoutes, takeFault } from './lib/testing.mjs'

const APP_ORIGIN = 'lirvat://localhost'
const LOOPBACK_ORIGIN = /^https?:\/\/(127\.0\.0\.1|localhost|\[::1\])(:\d+)?$/

export function allowedOrigin(origin) {
  return Boolean(origin) && (origin === APP_ORIGIN || LOOPBACK_ORIGIN.test(origin))
}

export async function createStandin({ port = 8787, host = '127.0.0.1' } = {}) {
  const routes = []
  const state = {}
  await seedState(state)
  const api = { state }
  for (const method of ['get', 'post', 'put', 'patch', 'delete']) {
    api[method] = (pattern, handler) => routes.push({ method: method.toUpperCase(), pattern, ...compile(pattern), handler })
  }
  api.routeList = () => routes.map(({ method, pattern }) => ({ method, pattern }))
  registerTestRoutes(api)
  const dir = join(fileURLToPath(new URL('.', import.meta.url)), 'routes')
  for (const file of readdirSync(dir).filter((f) => f.endsWith('.mjs')).sort()) {
    const mod = await import(pathToFileURL(join(dir, file)).href)
    await mod.default(api)
  }

  const sockets = new Set()
  const server = createServer(async (req, res) => {
    const origin = req.headers.origin
    const cors = allowedOrigin(origin)
      ? {
          'Access-Control-Allow-Origin': origin,
          'Access-Control-Allow-Headers': 'Authorization, Content-Type, Range',
          'Access-Control-Allow-Methods': 'GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS',
          'Access-Control-Expose-Headers': 'Content-Length, Content-Range, Content-Disposition',
          Vary: 'Origin',
        }
      : {}
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors)
      return res.end()
    }
    const url = new URL(req.url, `http://${host}:${port}`)
    const chunks = []
    for await (const c of req) chunks.push(c)
    const body = Buffer.concat(chunks)
    const testing = url.pathname.startsWith('/__test/')
    if (!testing) res.on('close', () => state.log.push(logEntry(req, url, body, res.writableFinished ? res.statusCode : 'dropped')))

    const send = (status, value, headers = {}) => {
      if (value === undefined || value === null) {
        res.writeHead(status, { ...cors, ...headers })
        return res.end()
      }
      const raw = Buffer.isBuffer(value) || typeof value === 'string'
      res.writeHead(status, { ...cors, ...(raw ? {} : { 'Content-Type': 'application/json' }), ...headers })
      res.end(raw ? value : JSON.stringify(value))
    }

    const fault = testing ? null : takeFault(state, req.method, url)
    if (fault?.hold) await new Promise((go) => state.held.push({ method: req.method, path: url.pathname, at: Date.now(), go }))
    if (fault?.delayMs) await new Promise((r) => setTimeout(r, fault.delayMs))
    if (fault?.drop) return req.socket.destroy()
    if (fault?.status) return send(fault.status, fault.body ?? { detail: `injected ${fault.status}` })

    for (const r of routes) {
      if (r.method !== req.method && !(req.method === 'HEAD' && r.method === 'GET')) continue
      const m = r.regex.exec(url.pathname)
      if (!m) continue
      const params = Object.fromEntries(r.keys.map((k, i) => [k, decodeURIComponent(m[i + 1])]))
      const ctx = makeContext({ req, url, params, body, send, state })
      try {
        return await r.handler(req, res, ctx)
      } catch (e) {
        return send(e?.status ?? 500, { detail: String(e?.message ?? e) })
      }
    }
    send(404, { detail: 'Not Found' })
  })
  server.on('connection', (s) => {
    sockets.add(s)
    s.on('close', () => sockets.delete(s))
  })
  // A busy port rejects (the callers wait for it), rather than throwing out of the process.
  await new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(port, host, () => {
      server.off('error', reject)
      resolve()
    })
  })
  const actualPort = server.address().port
  return {
    server,
    state,
    port: actualPort,
    url: `http://${host}:${actualPort}`,
    close: () =>
      new Promise((r) => {
        server.close(r)
        for (const s of sockets) s.destroy()
      }),
  }
}

function makeContext({ req, url, params, body, send, state }) {
  const baseUrl = `http://${req.headers.host ?? url.host}`
  let auth
  const who = () => (auth ??= bearerUser(state, req.headers.authorization))
  const ctx = {
    params,
    query: url.searchParams,
    body,
    json: () => {
      try {
        return JSON.parse(body.toString('utf8') || 'null')
      } catch {
        throw Object.assign(new Error('body is not JSON'), { status: 400 })
      }
    },
    send,
    state,
    url,
    baseUrl,
    get user() {
      return who().user ?? null
    },
    requireUser(roles) {
      const { user } = who()
      if (!user) {
        send(401, { detail: 'Not authenticated' })
        return null
      }
      if (roles && !roles.includes(user.role)) {
        send(403, { detail: 'Forbidden' })
        return null
      }
      return user
    },
    records: {
      sample: (row) => sampleRecord(state, baseUrl, row, ctx.user),
      pack: (row, options = {}) => packRecord(state, baseUrl, row, { ...options, user: ctx.user }),
      user: (row) => userRecord(baseUrl, row),
      tags: (ids) => tagsOf(state, ids),
    },
    paged: (items, defaultLimit) => paged(items, url.searchParams, defaultLimit),
    signedUrl: (objectKey, ttlMs) => signedUrl(baseUrl, objectKey, ttlMs),
    uploadSlot: (objectKey) => createUploadSlot(state, baseUrl, objectKey),
  }
  return ctx
}

function compile(pattern) {
  const keys = []
  const source = pattern
    .replace(/[.+?^${}()|[\]\\]/g, '\\$&')
    .replace(/:(\w+)/g, (_, k) => (keys.push(k), '([^/]+)'))
    .replace(/\*(\w+)/g, (_, k) => (keys.push(k), '(.+)'))
  return { regex: new RegExp(`^${source}/?$`), keys }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { port } = await createStandin({ port: Number(process.env.STANDIN_PORT ?? 8787) })
  console.log(`[standin] listening on 127.0.0.1:${port}`)
}
