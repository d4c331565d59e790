// Cost of long sample lists in Chromium against the service stand-in:
//   node bench/web/list-bench.mjs [rows=2000]
// Needs the built interface in dist/ (scripts/build, or `npx vite build` in
// web/). Loads a search of `rows` samples by scrolling, page by page, and
// reports the longest main-thread task while a page is appended, the
// main-thread time per second while a preview plays (with one page and with
// every page loaded), and the JS heap and DOM nodes each row adds.
import { readFile } from 'node:fs/promises'
import { join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'

const ROOT = fileURLToPath(new URL('../../', import.meta.url))
const ROWS = Number(process.argv[2] ?? 2000)
const PAGE = 20
const PLAY_WINDOW_MS = 2000
const PLAY_ROUNDS = 3

const { chromium } = await import(pathToFileURL(join(ROOT, 'web/node_modules/playwright-core/index.mjs')).href)
const { serveDist } = await import(pathToFileURL(join(ROOT, 'bench/serve-dist.mjs')).href)
const { createStandin } = await import(pathToFileURL(join(ROOT, 'standin/server.mjs')).href)
const settings = JSON.parse(await readFile(join(ROOT, 'configuration/settings.json'), 'utf8'))

/** Main-thread tasks of every renderer from a trace: [{ pid, start, dur }] in ms. */
function mainThreadTasks(traceBuffer) {
  const events = JSON.parse(traceBuffer.toString()).traceEvents
  const main = new Set(
    events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`),
  )
  return events
    .filter((e) => e.ph === 'X' && e.name === 'ThreadControllerImpl::RunTask' && main.has(`${e.pid}:${e.tid}`))
    .map((e) => ({ pid: e.pid, start: e.ts / 1000, dur: (e.dur ?? 0) / 1000 }))
}

async function traced(browser, page, run) {
  await browser.startTracing(page, { categories: ['toplevel', '__metadata'] })
  await run()
  return mainThreadTasks(await browser.stopTracing())
}

const standin = await createStandin({ port: 0 })
const app = await serveDist()
const appUrl = `http://127.0.0.1:${app.address().port}`
await fetch(`${standin.url}/__test/catalogue/pack`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ count: ROWS, title: 'Bench' }),
})

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
})

async function openSearch() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } })
  // The interface is built for the configured API address; send it to this stand-in.
  const compiled = new URL(settings.apiBaseUrl).origin
  await context.route(`${compiled}/**`, (route) => route.continue({ url: route.request().url().replace(compiled, standin.url) }))
  const page = await context.newPage()
  await page.goto(`${appUrl}/search?q=Bench`)
  await page.waitForSelector('[data-asset-item]')
  await page.evaluate(() => document.activeElement?.blur())
  await page.waitForTimeout(500)
  const cdp = await context.newCDPSession(page)
  return { context, page, cdp }
}

// Rows in the list (not all of them are in the document): the table's row count less its header.
const LIST_LENGTH = () => Number(document.querySelector('[data-layout="table"]')?.getAttribute('aria-rowcount') ?? 1) - 1
const rowCount = (page) => page.evaluate(LIST_LENGTH)

async function usage(page, cdp) {
  await cdp.send('HeapProfiler.collectGarbage')
  const { usedSize } = await cdp.send('Runtime.getHeapUsage')
  const nodes = await page.evaluate(() => document.getElementsByTagName('*').length)
  return { heap: usedSize, nodes }
}

/** Main-thread busy time per second (its tasks, from a trace) while the first row's preview plays. */
async function playbackCost(page) {
  // Back to the top of the list: the first row is in the document again.
  await page.evaluate(() => {
    let node = document.querySelector('[data-slot="asset-table"]')
    while (node && !(node.scrollHeight > node.clientHeight && getComputedStyle(node).overflowY !== 'visible')) node = node.parentElement
    node?.scrollTo(0, 0)
  })
  await page.waitForTimeout(1000)
  await page.locator('[data-asset-item]').first().click({ position: { x: 400, y: 10 } })
  await page.waitForFunction(() => {
    const audio = document.querySelector('audio[data-preview-audio]')
    return audio && !audio.paused && audio.currentTime > 0.05
  })
  // The seeded previews last under two seconds: keep one sounding for the window.
  await page.evaluate(() => (document.querySelector('audio[data-preview-audio]').loop = true))
  await page.waitForTimeout(300)
  // Frames drawn meanwhile, counted in the page: the frame rate of a headless
  // browser varies from run to run, and the time per second with it.
  await page.evaluate(() => {
    window.__frames = 0
    window.__counting = true
    const count = () => window.__counting && (window.__frames++, requestAnimationFrame(count))
    requestAnimationFrame(count)
  })
  const tasks = await traced(browser, page, () => page.waitForTimeout(PLAY_WINDOW_MS))
  const frames = await page.evaluate(() => ((window.__counting = false), window.__frames))
  // The other list's renderer idles meanwhile: only the busiest renderer is the playing one.
  const byRenderer = new Map()
  for (const task of tasks) byRenderer.set(task.pid, (byRenderer.get(task.pid) ?? 0) + task.dur)
  const busyMs = Math.max(0, ...byRenderer.values())
  const stillPlaying = await page.evaluate(() => !document.querySelector('audio[data-preview-audio]')?.paused)
  await page.keyboard.press('Space')
  return { msPerSecond: busyMs / (PLAY_WINDOW_MS / 1000), msPerFrame: busyMs / Math.max(1, frames), stillPlaying }
}

// One page loaded: the baseline. It stays open beside the full list so that
// playback can be measured on both in turn.
const onePage = await openSearch()
const base = await usage(onePage.page, onePage.cdp)
const { context, page, cdp } = await openSearch()

// Every page, appended by scrolling the end of the list into view.
const appends = []
for (let shown = await rowCount(page); shown < ROWS; shown = await rowCount(page)) {
  const tasks = await traced(browser, page, async () => {
    await page.locator('[data-slot="list-end"]').scrollIntoViewIfNeeded()
    await page.waitForFunction(`(${LIST_LENGTH})() > ${shown}`)
    // Rows draw their waveforms 100 ms after they are shown.
    await page.waitForTimeout(250)
  })
  appends.push({ rows: shown + PAGE, longest: Math.max(0, ...tasks.map((t) => t.dur)) })
}
const full = await usage(page, cdp)
// Rounds alternate between the two lists, so that a slower stretch of the
// machine (or a lower frame rate) weighs on both alike; medians are kept.
// A first, unmeasured round on each: the first preview of a page settles into
// its frame rate over its first seconds.
const rounds = { one: [], all: [] }
for (let round = -1; round < PLAY_ROUNDS; round++) {
  const one = await playbackCost(onePage.page)
  const all = await playbackCost(page)
  if (round >= 0) rounds.one.push(one), rounds.all.push(all)
}
const median = (xs) => [...xs].sort((a, b) => a - b)[(xs.length - 1) >> 1]
const summary = (rs) => ({
  msPerSecond: median(rs.map((r) => r.msPerSecond)),
  msPerFrame: median(rs.map((r) => r.msPerFrame)),
  stillPlaying: rs.every((r) => r.stillPlaying),
})
const playOnePage = summary(rounds.one)
const playAllPages = summary(rounds.all)
await onePage.context.close()
await context.close()

await browser.close()
await standin.close()
app.close()

const longest = appends.reduce((a, b) => (b.longest > a.longest ? b : a))
const at = (rows) => appends.find((a) => a.rows >= rows)
const fmt = (n) => n.toFixed(1)
console.log(`rows loaded: ${ROWS} (${appends.length} pages appended by scrolling)`)
console.log(`longest main-thread task while appending: ${fmt(longest.longest)} ms (at ${longest.rows} rows)`)
for (const rows of [100, 500, 1000, 1500, ROWS]) {
  const a = at(rows)
  if (a) console.log(`  appending at ${a.rows} rows: ${fmt(a.longest)} ms`)
}
console.log(`tasks over 50 ms while appending: ${appends.filter((a) => a.longest > 50).length}`)
console.log(`main thread while a preview plays (median of ${PLAY_ROUNDS} alternating rounds): ${fmt(playOnePage.msPerSecond)} ms/s with ${PAGE} rows, ${fmt(playAllPages.msPerSecond)} ms/s with ${ROWS} rows, ratio ${(playAllPages.msPerSecond / playOnePage.msPerSecond).toFixed(2)}${playOnePage.stillPlaying && playAllPages.stillPlaying ? '' : ' (preview ended inside the window)'}`)
console.log(`  per frame drawn: ${fmt(playOnePage.msPerFrame)} ms with ${PAGE} rows, ${fmt(playAllPages.msPerFrame)} ms with ${ROWS} rows, ratio ${(playAllPages.msPerFrame / playOnePage.msPerFrame).toFixed(2)}`)
const roundList = (rs) => rs.map((r) => `${fmt(r.msPerSecond)} ms/s ${fmt(r.msPerFrame)} ms/frame`).join('; ')
console.log(`  rounds with ${PAGE} rows: ${roundList(rounds.one)}`)
console.log(`  rounds with ${ROWS} rows: ${roundList(rounds.all)}`)
const perRow = (key) => (full[key] - base[key]) / (ROWS - PAGE)
console.log(`JS heap per row: ${fmt(perRow('heap') / 1024)} KiB; DOM elements per row: ${fmt(perRow('nodes'))}`)
