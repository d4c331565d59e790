// The real window under Xvfb: first run, remembered geometry, close, tray
// quit, and a build whose context fails.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdir, readFile, writeFile } from 'node:fs/promises'
import { dirname, join } from 'node:path'
import {
  WINDOW_TITLE,
  closeWindow,
  exists,
  findWindows,
  launch,
  paths,
  settledGeometry,
  useDisplay,
  waitForWindow,
  windowProperty,
} from './harness.mjs'

let display
const profile = useDisplay({}, (started) => (display = started))
const stateText = ({ x, y, width, height }, maximized) =>
  JSON.stringify({ x, y, width, height, maximized })

async function withinMs(promise, ms, what) {
  let timer
  const timeout = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`${what} took over ${ms} ms`)), ms)))
  try {
    return await Promise.race([promise, timeout])
  } finally {
    clearTimeout(timer)
  }
}

async function fillCache(p) {
  await mkdir(join(p.cacheDir, 'nested'), { recursive: true })
  await writeFile(join(p.cacheDir, 'a.wav'), 'x')
  await writeFile(join(p.cacheDir, 'nested', 'b.wav'), 'y')
}

async function writeState(p, text) {
  await mkdir(dirname(p.stateFile), { recursive: true })
  await writeFile(p.stateFile, text)
}

// Starts the app, lets `inspect` look at its window once it has settled,
// then ends the run with `finish` (default: the close button) and returns
// what inspect returned and how the process ended.
async function oneRun(p, { binary = paths.lirvat, inspect, finish } = {}) {
  const app = launch(binary, { display, profile: p })
  try {
    const id = await waitForWindow(display)
    // The frame settles once the window manager has mapped it.
    const seen = await settledGeometry(display, id)
    const inspected = inspect ? await inspect(id, seen) : seen
    if (finish) await finish(app, id)
    else await closeWindow(display, id)
    const exit = await withinMs(app.exited, 30000, 'the app exit')
    return { inspected, exit, stderr: app.stderr() }
  } finally {
    await app.stop()
  }
}

test('a first run opens the configured dark window; closing it saves the frame and clears the cache', async () => {
  const p = await profile()
  await fillCache(p)
  const { inspected, exit } = await oneRun(p, {
    inspect: async (id, geometry) => ({
      geometry,
      title: await windowProperty(display, id, '_NET_WM_NAME'),
      variant: await windowProperty(display, id, '_GTK_THEME_VARIANT'),
      hints: await windowProperty(display, id, 'WM_NORMAL_HINTS'),
    }),
  })
  assert.deepEqual(exit, { code: 0, signal: null })
  assert.equal(inspected.title, JSON.stringify(WINDOW_TITLE))
  assert.equal(inspected.variant, '"dark"')
  assert.match(inspected.hints ?? '', /minimum size: 500 by 600/)
  assert.equal(inspected.geometry.client.width, 1280)
  assert.equal(inspected.geometry.client.height, 800)
  assert.equal(await readFile(p.stateFile, 'utf8'), stateText(inspected.geometry.frame, false))
  assert.equal(await exists(p.cacheDir), false)
})

test('a saved frame is restored exactly and saved again unchanged', async () => {
  const cases = [
    { name: 'inside the screen', frame: { x: 100, y: 90, width: 1000, height: 700 } },
    // Flush with the bottom edge: a wrong first guess of the frame would
    // make the window manager push it up.
    { name: 'touching the bottom edge', frame: { x: 0, y: 255, width: 1282, height: 825 } },
  ]
  for (const c of cases) {
    const p = await profile()
    const saved = stateText(c.frame, false)
    await writeState(p, saved)
    const { inspected, exit } = await oneRun(p)
    assert.deepEqual(inspected.frame, c.frame, c.name)
    assert.equal(exit.code, 0)
    // Saved in the measure it was restored in: reopening never drifts.
    assert.equal(await readFile(p.stateFile, 'utf8'), saved, c.name)
  }
})

test('a window saved maximized reopens maximized', async () => {
  const p = await profile()
  await writeState(p, '[120,64,1280,828,true]')
  const { inspected } = await oneRun(p, {
    inspect: async (id, geometry) => ({ geometry, state: await windowProperty(display, id, '_NET_WM_STATE') }),
  })
  assert.match(inspected.state, /_NET_WM_STATE_MAXIMIZED_VERT/)
  assert.match(inspected.state, /_NET_WM_STATE_MAXIMIZED_HORZ/)
  assert.equal(await readFile(p.stateFile, 'utf8'), stateText(inspected.geometry.frame, true))
})

test('quitting from the tray saves the frame, removes lirvat_samples and exits 0', async () => {
  const p = await profile()
  await fillCache(p)
  const { inspected, exit } = await oneRun(p, {
    binary: paths.lirvatTest,
    finish: async (app) => app.signal('SIGUSR1'),
  })
  assert.deepEqual(exit, { code: 0, signal: null })
  assert.equal(await exists(p.cacheDir), false)
  assert.equal(await readFile(p.stateFile, 'utf8'), stateText(inspected.frame, false))
})

test('a build whose context fails exits 101 with one line on stderr and no window', async () => {
  const p = await profile()
  const app = launch(paths.brokenContext, { display, profile: p })
  const exit = await withinMs(app.exited, 15000, 'the failing start')
  assert.deepEqual(exit, { code: 101, signal: null })
  const lines = app.stderr().split('\n').filter(Boolean)
  assert.equal(lines.length, 1, app.stderr())
  assert.match(lines[0], /context/)
  assert.deepEqual(await findWindows(display), [])
  assert.equal(await exists(p.stateFile), false)
})
