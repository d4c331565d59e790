// Local stand-in of the Lirvat service (REST API, object storage, update
// feed) for the tests and the demo run. Each file in routes/ adds handlers:
//   export default function register(api) { api.get('/api/v1/...', handler) }
// A handler gets (req, res, ctx) with ctx = { params, query, body (Buffer),
// json() (parsed body), send(status, value, headers), state }.
import { createServer } from 'node:http'
import { readdirSync } from 'node:fs'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { join } from 'node:path'

export async function createStandin({ port = 8787, host = '127.0.0.1' } = {}) {
  const routes = []
  const state = {}
  const api = {}
  for (const method of ['get', 'post', 'put', 'patch', 'delete']) {
    api[method] = (pattern, handler) => routes.push({ method: method.toUpperCase(), ...compile(pattern), handler })
  }
  api.state = state
  const dir = join(fileURLToPath(new URL('.', import.meta.url)), 'routes')
  for (const file of readdirSync(dir).filter((f) => f.endsWith('.mjs')).sort()) {
    const mod = await import(pathToFileURL(join(dir, file)).href)
    await mod.default(api)
  }

  const server = createServer(async (req, res) => {
    const cors = {
      'Access-Control-Allow-Origin': req.headers.origin ?? '*',
      'Access-Control-Allow-Headers': 'Authorization, Content-Type',
      'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
    }
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors)
      return res.end()
    }
    const url = new URL(req.url, `http://${host}:${port}`)
    const chunks = []
    for await (const c of req) chunks.push(c)
    const body = Buffer.concat(chunks)
    const send = (status, value, headers = {}) => {
      if (value === undefined || value === null) {
        res.writeHead(status, { ...cors, ...headers })
        return res.end()
      }
      const raw = Buffer.isBuffer(value) || typeof value === 'string'
      res.writeHead(status, { ...cors, ...(raw ? {} : { 'Content-Type': 'application/json' }), ...headers })
      res.end(raw ? value : JSON.stringify(value))
    }
    for (const r of routes) {
      if (r.method !== req.method) continue
      const m = r.regex.exec(url.pathname)
      if (!m) continue
      const params = Object.fromEntries(r.keys.map((k, i) => [k, decodeURIComponent(m[i + 1])]))
      const ctx = { params, query: url.searchParams, body, json: () => JSON.parse(body.toString('utf8') || 'null'), send, state, url }
      try {
        return await r.handler(req, res, ctx)
      } catch (e) {
        return send(500, { detail: String(e?.message ?? e) })
      }
    }
    send(404, { detail: 'Not Found' })
  })
  await new Promise((resolve) => server.listen(port, host, resolve))
  return { server, state, port: server.address().port, close: () => new Promise((r) => server.close(r)) }
}

function compile(pattern) {
  const keys = []
  const source = pattern.replace(/[.+?^${}()|[\]\\]/g, '\\$&').replace(/:(\w+)/g, (_, k) => (keys.push(k), '([^/]+)'))
  return { regex: new RegExp(`^${source}/?$`), keys }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { port } = await createStandin({ port: Number(process.env.STANDIN_PORT ?? 8787) })
  console.log(`[standin] listening on 127.0.0.1:${port}`)
}
