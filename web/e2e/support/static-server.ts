// A tiny static server for the built interface with the shell's fallback:
// a path is answered with its file, else that path plus ".html", else plus
// "/index.html", else with index.html (history-mode routes load directly).
import { createServer, type Server } from 'node:http'
import { readFile, stat } from 'node:fs/promises'
import { extname, join, normalize } from 'node:path'
import { fileURLToPath } from 'node:url'
import type { AddressInfo, Socket } from 'node:net'

const DIST = fileURLToPath(new URL('../../../dist/', import.meta.url))
const SETTINGS =
  process.env.LIRVAT_SETTINGS_FILE ?? fileURLToPath(new URL('../../../configuration/settings.json', import.meta.url))

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.webp': 'image/webp',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.TTF': 'font/ttf',
  '.wav': 'audio/wav',
}
const TEXT = new Set(['.html', '.js', '.mjs', '.css', '.json', '.webmanifest'])

async function isFile(path: string): Promise<boolean> {
  try {
    return (await stat(path)).isFile()
  } catch {
    return false
  }
}

async function resolveAsset(pathname: string): Promise<string> {
  const key = normalize(decodeURIComponent(pathname)).replace(/^(\.\.[/\\])+/, '')
  for (const candidate of [key, `${key}.html`, join(key, 'index.html')]) {
    const file = join(DIST, candidate)
    if (file.startsWith(DIST) && (await isFile(file))) return file
  }
  return join(DIST, 'index.html')
}

export async function startStaticServer({ apiOrigin }: { apiOrigin: string }) {
  const settings = JSON.parse(await readFile(SETTINGS, 'utf8')) as { apiBaseUrl: string }
  const compiledOrigin = new URL(settings.apiBaseUrl).origin
  const sockets = new Set<Socket>()
  const server: Server = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://localhost')
    const file = await resolveAsset(url.pathname)
    const ext = extname(file)
    let body: Buffer | string = await readFile(file)
    if (TEXT.has(ext)) body = body.toString('utf8').replaceAll(compiledOrigin, apiOrigin)
    res.writeHead(200, { 'Content-Type': TYPES[ext] ?? 'application/octet-stream', 'Cache-Control': 'no-store' })
    res.end(body)
  })
  server.on('connection', (s) => {
    sockets.add(s)
    s.on('close', () => sockets.delete(s))
  })
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
  const { port } = server.address() as AddressInfo
  return {
    url: `http://127.0.0.1:${port}`,
    close: () =>
      new Promise<void>((resolve) => {
        server.close(() => resolve())
        for (const s of sockets) s.destroy()
      }),
  }
}
