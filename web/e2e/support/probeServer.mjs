// Builds a browser module with vite and serves it, with its WebAssembly
// and chunks, to pages of any origin (the built app in Chromium, the desktop
// window's own scheme). Plain JS, so the desktop tests can use it too.
import { createServer } from 'node:http'
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { extname, join, normalize } from 'node:path'
import { fileURLToPath } from 'node:url'
import { build } from 'vite'
import vue from '@vitejs/plugin-vue'

const WEB = fileURLToPath(new URL('../../', import.meta.url))
const TYPES = { '.js': 'text/javascript', '.wasm': 'application/wasm' }

/**
 * Serves `entry` (a path below web/) as /<name>.js, whose address is `url`,
 * and each of `pages` ({ 'x.html': text }) under its name.
 */
export async function startProbeServer(entry, { name = 'probe', pages = {} } = {}) {
  const outDir = await mkdtemp(join(tmpdir(), 'lirvat-probe-'))
  await build({
    configFile: false,
    root: WEB,
    logLevel: 'error',
    publicDir: false,
    plugins: [vue()],
    resolve: { alias: { '@': WEB } },
    build: {
      outDir,
      minify: false,
      rollupOptions: {
        input: join(WEB, entry),
        preserveEntrySignatures: 'strict',
        output: { entryFileNames: `${name}.js`, format: 'es' },
      },
    },
  })
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '')
    try {
      const page = pages[path.replace(/^\//, '')]
      if (page !== undefined) return res.writeHead(200, { 'Content-Type': 'text/html' }).end(page)
      const body = await readFile(join(outDir, path))
      res.writeHead(200, {
        'Content-Type': TYPES[extname(path)] ?? 'application/octet-stream',
        'Access-Control-Allow-Origin': '*',
      })
      res.end(body)
    } catch {
      res.writeHead(404, { 'Access-Control-Allow-Origin': '*' }).end()
    }
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const origin = `http://127.0.0.1:${server.address().port}`
  return {
    origin,
    url: `${origin}/${name}.js`,
    async close() {
      server.closeAllConnections()
      await new Promise((resolve) => server.close(resolve))
      await rm(outDir, { recursive: true, force: true })
    },
  }
}
