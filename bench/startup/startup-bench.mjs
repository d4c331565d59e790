// Start-up time and idle memory of the app beside Chromium in app mode, on
// the same built interface and stand-in. Run it in a network namespace of its
// own (it takes the stand-in's configured port, 8787):
//   unshare -n bash -c 'ip link set lo up && node bench/startup/startup-bench.mjs [pairs=5] [build dir=build]'
// Pairs run interleaved (app, then Chromium), each side on a fresh Xvfb with
// a fresh profile, after one unmeasured pair that warms the file cache.
//
// Start-up is read from the screen. Both windows show the page at the
// screen's top left, 1280 by 800 (Chromium's warning bar is kept off with
// --test-type). The regions of the home page's heading and of its latest
// packs section are taken once from headless Chromium at that size;
// lirvat-screen-watch (tests/desktop) records the mean colour of 8x8 tiles of every grab, and
// the time is that of the first grab (after exec) from which the tiles of
// both regions stay as they finally are (covers included). Memory is sampled
// all along from /proc/<pid>/smaps_rollup of every process of each side and
// the sample 10 s after that time kept: USS (private clean + dirty) and PSS,
// summed.
import { spawn } from 'node:child_process'
import { mkdtemp, readFile, readdir, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { makeProfile, readTiles, startDisplay, waitFor } from '../../tests/desktop/harness.mjs'

const ROOT = fileURLToPath(new URL('../../', import.meta.url))
const PAIRS = Number(process.argv[2] ?? 5)
const BUILD = resolve(ROOT, process.argv[3] ?? 'build')
// LIRVAT_APP picks another build of the app (before and after a change).
const APP = process.env.LIRVAT_APP ? resolve(process.env.LIRVAT_APP) : join(BUILD, 'lirvat')
const WATCH = join(BUILD, 'tests/desktop/lirvat-screen-watch')
const UI_PORT = 8788
const SCREEN = '1440x900'
const WATCH_S = Number(process.env.WATCH_S ?? 20)
const IDLE_S = 10
// The regions must stay unchanged this long before the watch ends.
const SETTLE_S = 5
// Tiles that may differ from the settled screen and still count as painted.
const TILE_SLACK = 2
// A tile differs when a channel of its mean colour moved by more than this
// (the software rasteriser repaints with a level or two of noise).
const COLOUR_SLACK = 6

function tileDiffers(a, b) {
  if (a === b) return false
  for (let shift = 0; shift <= 16; shift += 8) if (Math.abs(((a >> shift) & 0xff) - ((b >> shift) & 0xff)) > COLOUR_SLACK) return true
  return false
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const now = () => Number(process.hrtime.bigint()) / 1e9 // CLOCK_MONOTONIC, as the watcher's

function start(command, args, env, { group = false } = {}) {
  const proc = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'], detached: group })
  let out = ''
  proc.stdout.on('data', (d) => (out += d))
  proc.stderr.on('data', (d) => (out += d))
  const exited = new Promise((r) => proc.on('exit', r))
  return {
    proc,
    output: () => out,
    exited,
    async stop() {
      try {
        process.kill(group ? -proc.pid : proc.pid, 'SIGTERM')
      } catch {
        return
      }
      const timer = setTimeout(() => {
        try {
          process.kill(group ? -proc.pid : proc.pid, 'SIGKILL')
        } catch {}
      }, 3000)
      await exited
      clearTimeout(timer)
      try {
        process.kill(-proc.pid, 'SIGKILL') // what is left of the group
      } catch {}
    },
  }
}

/** Seconds from exec until the regions' tiles reach their final colours for good. */
function paintTime({ width, tile, frames }, t0, watchEnd, regions) {
  const cols = Math.ceil(width / tile)
  const watched = []
  for (const r of regions)
    for (let ty = Math.floor(r.y / tile); ty * tile < r.y + r.height; ty++)
      for (let tx = Math.floor(r.x / tile); tx * tile < r.x + r.width; tx++) watched.push(ty * cols + tx)
  const final = frames.at(-1).tiles
  const differing = (f) => watched.filter((i) => tileDiffers(f.tiles[i], final[i])).length
  let first = frames.length - 1
  while (first > 0 && differing(frames[first - 1]) <= TILE_SLACK) first--
  // A first grab that already matches means the page never drew there.
  const drawn = differing(frames[0]) > watched.length / 4
  const settledLate = frames[first].t > watchEnd - SETTLE_S
  return { seconds: frames[first].t - t0, drawn, settledLate }
}

async function processTree(rootPid, marker) {
  const parents = new Map()
  const matched = new Set([rootPid])
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      const stat = await readFile(`/proc/${name}/stat`, 'utf8')
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]))
      if (marker && (await readFile(`/proc/${name}/cmdline`, 'utf8')).includes(marker)) matched.add(Number(name))
    } catch {}
  }
  for (let grew = true; grew; ) {
    grew = false
    for (const [pid, ppid] of parents) if (!matched.has(pid) && matched.has(ppid)) matched.add(pid), (grew = true)
  }
  return [...matched]
}

async function memory(rootPid, marker) {
  const total = { uss: 0, pss: 0, processes: [] }
  for (const pid of await processTree(rootPid, marker)) {
    try {
      const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8')
      const kb = (field) => Number(rollup.match(new RegExp(`^${field}:\\s+(\\d+)`, 'm'))?.[1] ?? 0)
      const uss = (kb('Private_Clean') + kb('Private_Dirty')) / 1024
      const pss = kb('Pss') / 1024
      const name = (await readFile(`/proc/${pid}/comm`, 'utf8')).trim()
      total.uss += uss
      total.pss += pss
      total.processes.push({ name, uss, pss })
    } catch {}
  }
  return total
}

function command(side, profile) {
  if (side === 'app') return { command: APP, args: [] }
  return {
    command: '/usr/bin/chromium',
    args: [
      `--app=http://127.0.0.1:${UI_PORT}/`,
      `--user-data-dir=${join(profile.root, 'chromium')}`,
      '--no-first-run',
      '--no-default-browser-check',
      '--password-store=basic',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--window-position=0,0',
      '--window-size=1280,800',
      '--test-type',
      ...(process.getuid() === 0 ? ['--no-sandbox'] : []),
    ],
  }
}

async function runOnce(side, outDir, label, regions) {
  await fetch('http://127.0.0.1:8787/__test/reset', { method: 'POST' })
  const display = await startDisplay({ wm: false, dbus: true, size: SCREEN })
  const profile = await makeProfile()
  const env = { PATH: process.env.PATH, LANG: 'C.UTF-8', ...display.env, ...profile.env }
  const prefix = join(outDir, label)
  const watch = start(WATCH, [String(WATCH_S), prefix], env)
  let target
  try {
    await waitFor(() => watch.output().includes('ready'), { what: 'the screen watcher' })
    const { command: cmd, args } = command(side, profile)
    const t0 = now()
    target = start(cmd, args, env, { group: true })
    const watchEnd = t0 + WATCH_S
    // Memory is sampled all along; the sample 10 s after the paint is kept.
    const samples = []
    let watching = true
    watch.exited.then(() => (watching = false))
    while (watching) {
      samples.push({ t: now() - t0, ...(await memory(target.proc.pid, side === 'chromium' ? profile.root : null)) })
      await sleep(250)
    }
    const paint = paintTime(await readTiles(`${prefix}.tiles`), t0, watchEnd, regions)
    let mem = samples.find((m) => m.t >= paint.seconds + IDLE_S)
    if (!mem) {
      await sleep((t0 + paint.seconds + IDLE_S - now()) * 1000)
      mem = { t: now() - t0, ...(await memory(target.proc.pid, side === 'chromium' ? profile.root : null)) }
    }
    return { ...paint, memoryAt: mem.t, ...mem }
  } finally {
    await target?.stop()
    await watch.stop()
    await display.stop()
    await profile.cleanup()
  }
}

/** Where the heading and the latest packs are on a 1280 by 800 page. */
async function homeRegions() {
  const { chromium } = await import(join(ROOT, 'web/node_modules/playwright-core/index.mjs'))
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] })
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } })
    await page.goto(`http://127.0.0.1:${UI_PORT}/`)
    await page.waitForSelector('[data-slot="latest-packs"] [data-slot="pack-card"] img')
    const boxes = await Promise.all(['[data-page="home"] h2', '[data-slot="latest-packs"]'].map((s) => page.locator(s).boundingBox()))
    return boxes.map((b) => ({ x: Math.round(b.x), y: Math.round(b.y), width: Math.round(b.width), height: Math.round(b.height) }))
  } finally {
    await browser.close()
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}
const f = (x, digits = 2) => x.toFixed(digits)

const server = start(process.execPath, [join(ROOT, 'bench/startup/serve.mjs'), String(UI_PORT)], process.env)
const outDir = await mkdtemp(join(tmpdir(), 'lirvat-startup-'))
try {
  await waitFor(() => server.output().includes('ready'), { what: 'the stand-in (is port 8787 free?)' })
  const regions = await homeRegions()
  console.log(`regions: ${regions.map((r) => `${r.x},${r.y} ${r.width}x${r.height}`).join(', ')}`)
  const results = { app: [], chromium: [] }
  for (let pair = 0; pair <= PAIRS; pair++) {
    for (const side of ['app', 'chromium']) {
      const r = await runOnce(side, outDir, `${side}-${pair}`, regions)
      const note =
        (r.drawn ? '' : '  (NOTHING DRAWN in the regions)') + (r.settledLate ? '  (still changing near the end of the watch: raise WATCH_S)' : '')
      console.log(
        `${pair === 0 ? 'warm-up' : `pair ${pair}`} ${side.padEnd(8)} painted ${f(r.seconds)} s` +
          `  at ${f(r.memoryAt, 1)} s: USS ${f(r.uss, 0)} MiB, PSS ${f(r.pss, 0)} MiB over ${r.processes.length} processes${note}`,
      )
      if (pair === 1) for (const p of r.processes) console.log(`    ${p.name.padEnd(18)} USS ${f(p.uss, 1)} MiB  PSS ${f(p.pss, 1)} MiB`)
      if (pair > 0) results[side].push(r)
    }
  }
  const row = (key) => {
    const a = median(results.app.map((r) => r[key]))
    const c = median(results.chromium.map((r) => r[key]))
    return { a, c, ratio: a / c }
  }
  const t = row('seconds')
  const uss = row('uss')
  const pss = row('pss')
  console.log(`\nmedians over ${PAIRS} pairs          app      chromium --app   ratio`)
  console.log(`exec to settled home page   ${f(t.a).padStart(7)} s ${f(t.c).padStart(9)} s      ${f(t.ratio)}`)
  console.log(`USS ${IDLE_S} s later              ${f(uss.a, 0).padStart(5)} MiB ${f(uss.c, 0).padStart(7)} MiB      ${f(uss.ratio)}`)
  console.log(`PSS ${IDLE_S} s later              ${f(pss.a, 0).padStart(5)} MiB ${f(pss.c, 0).padStart(7)} MiB      ${f(pss.ratio)}`)
  console.log(`last screens of each run: ${outDir}/*.png (removed unless KEEP=1)`)
} finally {
  await server.stop()
  if (!process.env.KEEP) await rm(outDir, { recursive: true, force: true })
}
