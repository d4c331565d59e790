// Real-window test harness: the app under its own Xvfb, optionally driven by
// WebKitWebDriver. No npm dependencies (plain node, fetch and child_process).
//
// Test files are tests/desktop/*.test.mjs, run by ctest as `node --test FILE`
// with these variables set (tests/desktop/CMakeLists.txt):
//   LIRVAT_BIN, LIRVAT_TEST_BIN (automation allowed, SIGUSR1 = tray "quit"),
//   LIRVAT_BROKEN_CONTEXT_BIN, LIRVAT_XCLOSE_BIN, LIRVAT_SNI_PROBE_BIN,
//   LIRVAT_XTRAY_BIN, LIRVAT_CHOOSER_VIEW_BIN (the shell's web view alone,
//   its choosers answered by the shell), LIRVAT_DRAG_SOURCE_BIN (another
//   application dragging files), WEBKIT_WEBDRIVER, LIRVAT_SOURCE_DIR.
//
// API
//   paths                      the binaries above (from the environment)
//   WINDOW_TITLE               "lirvat | samples library"
//   APP_URL                    "lirvat://localhost/"
//   startDisplay({ wm = true, dbus = true, size = '1920x1080' })
//       -> Display { name (":N"), env, stop() }
//       A fresh Xvfb on a free display number, with a window manager
//       (openbox: frames, maximize) and a private D-Bus session bus.
//   makeProfile()
//       -> Profile { root, home, dataHome, cacheHome, configHome, runtimeDir,
//                    tmp, downloads, stateFile, cacheDir, env, cleanup() }
//       Isolated HOME / XDG folders / TMPDIR for one run or a series of runs.
//       stateFile = <dataHome>/lirvat/window_state.json,
//       cacheDir  = <tmp>/lirvat_samples, downloads = <home>/Downloads.
//   profileWithBrowser()
//       -> a Profile whose default web browser is a script recording each
//          address it is given; opened() -> the addresses, a line each
//   profileWithoutBrowser()
//       -> a Profile on which no application opens web addresses (the
//          system's browsers taken off them), so handing one over fails
//   launch(binary, { display, profile, env = {}, args = [] })
//       -> App { proc, pid, stdout(), stderr(), exited (Promise of
//                { code, signal }), signal(name), stop() }
//   waitForWindow(display, { title = WINDOW_TITLE, timeoutMs = 45000 })
//       -> X window id (text) of the visible window with exactly that title
//   startTool(binary, args, { display })
//       -> a helper process on the test display and its session bus, with
//          the same stdout()/stderr()/exited/stop() as an App
//   runTool(binary, args, { display }) -> its standard output (rejects when
//       it exits with a failure)
//   dropFromApplication(display, paths, to, { beside })
//       drags `paths` (files and folders) from another application's window,
//       placed at the screen point `beside`, with the real pointer and drops
//       them at the screen point `to`
//   findWindows(display, { title }) -> ids of visible windows with that title
//   windowGeometry(display, id)
//       -> { client: {x, y, width, height}, frame: {x, y, width, height},
//            extents: {left, right, top, bottom} } (frame = client + WM frame)
//   settledGeometry(display, id)
//       -> windowGeometry once it stays the same for 300 ms (the window
//          manager has mapped and placed the frame)
//   windowProperty(display, id, name) -> the property's value text, or null
//   closeWindow(display, id)   asks the window to close (WM_DELETE_WINDOW)
//   screenTiles(display) -> Tiles of one grab of the whole screen
//   readTiles(file)      -> Tiles of every grab lirvat-screen-watch recorded:
//       { width, height, tile, frames: [{ t, tiles }] }; tiles holds the
//       mean colour (0xRRGGBB) of each 8x8 tile, row by row
//   tileColours(frame, width, tile, rect) -> [[r, g, b]] of the tiles
//       under rect ({ x, y, width, height } in screen pixels)
//   screenshot(display, file)  PNG of the whole screen (needs ImageMagick's
//                              `import`; for looking at, not for asserting)
//   waitFor(fn, { timeoutMs = 15000, intervalMs = 100, what })
//       polls fn() until it returns a truthy value, which it returns
//   exists(file) -> whether something is at that path
//   processTree(pid) -> [{ pid, name, cpuSeconds }] of that process and
//       every process below it (name: the first 15 bytes of the command's
//       name, as /proc gives it; cpuSeconds: user + system time so far)
//   useDisplay(options, started) -> profile() for a test file: one
//       startDisplay(options) before its tests, handed to started(display),
//       and profile() making fresh profiles; all stopped and removed after
//   startDriver({ display, profile, env = {} })
//       -> Driver { url, newSession({ binary = paths.lirvatTest, args = [],
//                                     timeoutMs = 30000 }),
//                   stop() }   (stop also ends the apps the driver started)
//   attachDriver({ display, profile, env = {} })
//       -> { url, process, app (an App, as from launch), newSession({ timeoutMs = 30000 }), stop() }
//       The test build started by the harness and a driver attached to it
//       rather than starting an app of its own: when the driver drops a
//       session (it does when the page's process dies), newSession reaches
//       the same running app again; a new session replaces the one before.
//       A session the driver does not answer within 10 s is asked for again
//       of a driver started afresh (url and process are then the new one's).
//       stop() ends the driver, then the app.
//   Session (from driver.newSession)
//       { id, command(method, path, body), execute(script, ...args),
//         executeAsync(script, ...args), navigate(url), currentUrl(), title(),
//         screenshotPng() -> Buffer, close() }
//       execute runs `script` as a function body (use `return`); executeAsync
//       passes a callback as the last argument.
//   waitForPage(session, { timeoutMs }) waits until the page has loaded.
//   storedQueue(session) -> the download queue as the window has stored it.
//   openPageWindow(session, display, path) -> X window id of a second app
//       window showing `path`, opened by a click on a link asking for a new
//       window (the driver reaches it too, among /window/handles)
//   openPageWindowHandle(session, display, path) -> the driver's handle of
//       such a window, once the driver reaches it
//   pressKey(session, key) a real key press in the window (ESCAPE_KEY, or a
//       character), through WebDriver actions.
//   startWindowSession({ wm = true })
//       -> { display, profile, driver, session, stop() }
//       A display, a fresh profile and the app under WebDriver with its page
//       loaded; stop() ends and removes them all.
//
// Every process started here is stopped by its owner's stop(); tests should
// call them in `after`/`finally`. Nothing here reads the user's own folders.
import { spawn, execFile } from 'node:child_process'
import { access, mkdtemp, mkdir, readFile, readdir, rm, writeFile, chmod } from 'node:fs/promises'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { promisify } from 'node:util'
import { after, before } from 'node:test'

const run = promisify(execFile)
const sourceDir = process.env.LIRVAT_SOURCE_DIR ?? resolve(new URL('../..', import.meta.url).pathname)
const buildDir = join(sourceDir, 'build')

export const paths = {
  lirvat: process.env.LIRVAT_BIN ?? join(buildDir, 'lirvat'),
  lirvatTest: process.env.LIRVAT_TEST_BIN ?? join(buildDir, 'tests/desktop/lirvat-test'),
  brokenContext: process.env.LIRVAT_BROKEN_CONTEXT_BIN ?? join(buildDir, 'tests/desktop/lirvat-broken-context'),
  xclose: process.env.LIRVAT_XCLOSE_BIN ?? join(buildDir, 'tests/desktop/lirvat-xclose'),
  sniProbe: process.env.LIRVAT_SNI_PROBE_BIN ?? join(buildDir, 'tests/desktop/lirvat-sni-probe'),
  xtray: process.env.LIRVAT_XTRAY_BIN ?? join(buildDir, 'tests/desktop/lirvat-xtray'),
  chooserView: process.env.LIRVAT_CHOOSER_VIEW_BIN ?? join(buildDir, 'tests/desktop/lirvat-chooser-view'),
  dragSource: process.env.LIRVAT_DRAG_SOURCE_BIN ?? join(buildDir, 'tests/desktop/lirvat-drag-source'),
  screenWatch: process.env.LIRVAT_SCREEN_WATCH_BIN ?? join(buildDir, 'tests/desktop/lirvat-screen-watch'),
  driver: process.env.WEBKIT_WEBDRIVER ?? '/usr/bin/WebKitWebDriver',
  sourceDir,
}

export const WINDOW_TITLE = 'lirvat | samples library'
export const APP_URL = 'lirvat://localhost/'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

export async function waitFor(fn, { timeoutMs = 15000, intervalMs = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs
  let lastError
  for (;;) {
    try {
      const value = await fn()
      if (value) return value
    } catch (e) {
      lastError = e
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`)
    }
    await sleep(intervalMs)
  }
}

export const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf'

export const ESCAPE_KEY = '\uE00C'

/** A real key press in the window (WebDriver actions), not a script's event. */
export async function pressKey(session, key) {
  await session.command('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
  })
  await session.command('DELETE', '/actions')
}

/** Clicks what the page script finds; again while the page still moves it in. */
export async function clickFound(session, script, ...args) {
  await waitFor(
    async () => {
      const element = await session.execute(script, ...args)
      if (!element) return false
      await session.command('POST', `/element/${element[ELEMENT_KEY]}/click`, {})
      return true
    },
    { what: `a click on ${script} ${args.join(', ')}` },
  )
}

/**
 * A new session of the driver's window, signed in with `tokens` (cookies
 * accepted, the download folder stored when given) and opened at `path`.
 */
export async function signedInSession(driver, tokens, path, { downloadFolder = null } = {}) {
  const session = await driver.newSession()
  await waitForPage(session)
  await session.execute(
    `localStorage.setItem('access_token', arguments[0]);
     localStorage.setItem('refresh_token', arguments[1]);
     localStorage.setItem('cookie_consent', 'true');
     if (arguments[2]) localStorage.setItem('lirvat_download_folder', arguments[2]);`,
    tokens.access_token,
    tokens.refresh_token,
    downloadFolder,
  )
  await session.navigate(`lirvat://localhost${path}`)
  await waitForPage(session)
  return session
}

/** The download queue as the window has stored it. */
export const storedQueue = async (session) =>
  JSON.parse((await session.execute(`return localStorage.getItem('lirvat_download_queue')`)) ?? '[]')

export const exists = (file) => access(file).then(() => true, () => false)

const CLOCK_TICKS_PER_SECOND = 100

export async function processTree(rootPid) {
  const all = []
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = await readFile(`/proc/${entry}/stat`, 'utf8')
      const close = stat.lastIndexOf(')')
      const fields = stat.slice(close + 2).split(' ')
      all.push({
        pid: Number(entry),
        ppid: Number(fields[1]),
        name: stat.slice(stat.indexOf('(') + 1, close),
        cpuSeconds: (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS_PER_SECOND,
      })
    } catch {
      // gone meanwhile
    }
  }
  const inTree = new Set([rootPid])
  for (let grew = true; grew; ) {
    grew = false
    for (const p of all) if (!inTree.has(p.pid) && inTree.has(p.ppid)) inTree.add(p.pid), (grew = true)
  }
  return all.filter((p) => inTree.has(p.pid)).map(({ pid, name, cpuSeconds }) => ({ pid, name, cpuSeconds }))
}

// Children still running when this test process ends (a failed hook, an
// uncaught error) are killed with it rather than left on the machine.
const live = new Set()
process.on('exit', () => {
  for (const kill of live) kill('SIGKILL')
})

// A child that is killed with its owner; output kept for assertions. With
// `group`, the child leads a process group that stop() ends whole (the
// driver's app goes with the driver).
function startProcess(command, args, { env, stdio = ['ignore', 'pipe', 'pipe'], group = false } = {}) {
  const proc = spawn(command, args, { env, stdio, detached: group })
  const kill = (sig) => {
    try {
      if (group) process.kill(-proc.pid, sig)
      else proc.kill(sig)
    } catch {
      // already gone
    }
  }
  let out = ''
  let err = ''
  proc.stdout?.on('data', (d) => (out += d))
  proc.stderr?.on('data', (d) => (err += d))
  const exited = new Promise((resolveExit) => {
    proc.on('exit', (code, signal) => resolveExit({ code, signal }))
    proc.on('error', (error) => resolveExit({ code: null, signal: null, error }))
  })
  let done = false
  live.add(kill)
  exited.then(() => {
    done = true
    if (!group) live.delete(kill)
  })
  return {
    proc,
    pid: proc.pid,
    stdout: () => out,
    stderr: () => err,
    exited,
    signal: (name) => {
      if (!done) kill(name)
    },
    async stop() {
      if (done) {
        if (group) kill('SIGKILL')
        live.delete(kill)
        return exited
      }
      kill('SIGTERM')
      const timer = setTimeout(() => kill('SIGKILL'), 3000)
      const result = await exited
      clearTimeout(timer)
      if (group) kill('SIGKILL')
      live.delete(kill)
      return result
    },
  }
}

function baseEnv(extra) {
  // Only what the programs need: the user's own session stays out.
  const env = { PATH: process.env.PATH ?? '/usr/bin:/bin', LANG: 'C.UTF-8' }
  return { ...env, ...extra }
}

export async function startDisplay({ wm = true, dbus = true, size = '1920x1080' } = {}) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${size}x24`, '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  })
  const killXvfb = (sig) => xvfb.kill(sig)
  live.add(killXvfb)
  const xvfbExited = new Promise((r) => xvfb.on('exit', r)).then(() => live.delete(killXvfb))
  const number = await new Promise((resolveNumber, reject) => {
    let text = ''
    xvfb.stdio[3].on('data', (d) => {
      text += d
      if (text.includes('\n')) resolveNumber(text.trim())
    })
    xvfb.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)))
  })
  const name = `:${number}`
  const env = { DISPLAY: name }
  const owned = []
  // The window manager's own files (logs, session) stay out of real homes.
  const wmHome = await mkdtemp(join(tmpdir(), 'lirvat-wm-'))
  const display = {
    name,
    env,
    async stop() {
      for (const p of owned.reverse()) await p.stop()
      xvfb.kill('SIGTERM')
      await xvfbExited
      await rm(wmHome, { recursive: true, force: true })
    },
  }
  try {
    if (dbus) {
      const bus = startProcess('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], {
        env: baseEnv({}),
      })
      owned.push(bus)
      env.DBUS_SESSION_BUS_ADDRESS = await waitFor(() => bus.stdout().split('\n')[0].trim(), {
        what: 'the D-Bus session bus',
      })
    }
    if (wm) {
      owned.push(
        startProcess('openbox', ['--sm-disable'], {
          env: baseEnv({ ...env, HOME: wmHome, XDG_CONFIG_HOME: join(wmHome, 'config'), XDG_CACHE_HOME: join(wmHome, 'cache') }),
        }),
      )
      await waitFor(
        async () => (await x11(display, 'xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'])).includes('window id'),
        { what: 'the window manager' },
      )
    }
  } catch (e) {
    await display.stop()
    throw e
  }
  return display
}

function x11(display, command, args) {
  return runTool(command, args, { display })
}

export function useDisplay(options, started) {
  const profiles = []
  let display
  before(async () => {
    display = await startDisplay(options)
    started(display)
  })
  after(async () => {
    await display?.stop()
    for (const p of profiles) await p.cleanup()
  })
  return async () => {
    const p = await makeProfile()
    profiles.push(p)
    return p
  }
}

export async function makeProfile() {
  const root = await mkdtemp(join(tmpdir(), 'lirvat-desktop-'))
  const p = {
    root,
    home: join(root, 'home'),
    dataHome: join(root, 'data'),
    cacheHome: join(root, 'cache'),
    configHome: join(root, 'config'),
    runtimeDir: join(root, 'runtime'),
    tmp: join(root, 'tmp'),
  }
  for (const dir of Object.values(p)) await mkdir(dir, { recursive: true })
  await chmod(p.runtimeDir, 0o700)
  p.downloads = join(p.home, 'Downloads')
  await mkdir(p.downloads)
  await writeFile(join(p.configHome, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
  p.stateFile = join(p.dataHome, 'lirvat', 'window_state.json')
  p.cacheDir = join(p.tmp, 'lirvat_samples')
  p.env = {
    HOME: p.home,
    XDG_DATA_HOME: p.dataHome,
    XDG_CACHE_HOME: p.cacheHome,
    XDG_CONFIG_HOME: p.configHome,
    XDG_RUNTIME_DIR: p.runtimeDir,
    TMPDIR: p.tmp,
    // No accessibility bus, portals or Wayland in the test session.
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
    GTK_USE_PORTAL: '0',
    GDK_BACKEND: 'x11',
  }
  p.cleanup = () => rm(root, { recursive: true, force: true })
  return p
}

export async function profileWithBrowser() {
  const profile = await makeProfile()
  const opened = join(profile.root, 'opened.txt')
  const script = join(profile.root, 'browser.sh')
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`)
  await chmod(script, 0o755)
  const apps = join(profile.dataHome, 'applications')
  await mkdir(apps, { recursive: true })
  await writeFile(
    join(apps, 'recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  )
  await writeFile(
    join(profile.configHome, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=recorder.desktop\nx-scheme-handler/https=recorder.desktop\n',
  )
  profile.opened = () => readFile(opened, 'utf8').catch(() => '')
  return profile
}

export async function profileWithoutBrowser() {
  const profile = await makeProfile()
  // The app runs without XDG_DATA_DIRS (baseEnv): the default folders.
  const dirs = ['/usr/local/share', '/usr/share']
  const browsers = new Set()
  for (const dir of dirs) {
    const apps = join(dir, 'applications')
    for (const name of await readdir(apps).catch(() => [])) {
      if (!name.endsWith('.desktop')) continue
      const entry = await readFile(join(apps, name), 'utf8').catch(() => '')
      if (/^MimeType=.*x-scheme-handler\/https?;/m.test(entry)) browsers.add(name)
    }
  }
  const taken = [...browsers].map((name) => `${name};`).join('')
  await writeFile(
    join(profile.configHome, 'mimeapps.list'),
    `[Removed Associations]\nx-scheme-handler/http=${taken}\nx-scheme-handler/https=${taken}\n`,
  )
  return profile
}

export function launch(binary, { display, profile, env = {}, args = [] }) {
  return startProcess(binary, args, { env: baseEnv({ ...display.env, ...profile.env, ...env }) })
}

export function startTool(binary, args, { display }) {
  return startProcess(binary, args, { env: baseEnv(display.env) })
}

export async function runTool(binary, args, { display }) {
  const { stdout } = await run(binary, args, { env: baseEnv(display.env) })
  return stdout
}

export async function dropFromApplication(display, files, to, { beside }) {
  const xdotool = (...args) => run('xdotool', args, { env: baseEnv(display.env) })
  const source = startTool(paths.dragSource, files, { display })
  try {
    const id = await waitForWindow(display, { title: 'lirvat drag source' })
    await xdotool('windowmove', '--sync', id, String(beside.x), String(beside.y))
    await xdotool('windowactivate', '--sync', id)
    const from = (await windowGeometry(display, id)).client
    const [x, y] = [from.x + 100, from.y + 100]
    await xdotool('mousemove', String(x), String(y), 'mousedown', '1')
    for (let step = 1; step <= 12; step++) {
      await xdotool('mousemove', String(Math.round(x + ((to.x - x) * step) / 12)), String(Math.round(y + ((to.y - y) * step) / 12)))
      await sleep(40)
    }
    await xdotool('mouseup', '1')
  } catch (e) {
    await source.stop()
    throw e
  }
  return source
}

export async function findWindows(display, { title = WINDOW_TITLE } = {}) {
  const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`
  try {
    const out = await x11(display, 'xdotool', ['search', '--onlyvisible', '--name', pattern])
    return out.split('\n').filter(Boolean)
  } catch {
    return [] // xdotool exits 1 when nothing matches
  }
}

export async function waitForWindow(display, { title = WINDOW_TITLE, timeoutMs = 45000 } = {}) {
  const ids = await waitFor(async () => {
    const found = await findWindows(display, { title })
    return found.length ? found : null
  }, { timeoutMs, what: `a window titled "${title}"` })
  return ids[0]
}

export async function windowProperty(display, id, name) {
  const out = await x11(display, 'xprop', ['-id', id, name])
  if (out.includes('not found') || out.includes('no such atom')) return null
  // "NAME(TYPE) = value", or "NAME(TYPE):" followed by indented lines.
  const eq = out.indexOf(' = ')
  return (eq >= 0 ? out.slice(eq + 3) : out.slice(out.indexOf(':') + 1)).trim()
}

export async function settledGeometry(display, id) {
  return waitFor(async () => {
    const first = await windowGeometry(display, id)
    await sleep(300)
    const second = await windowGeometry(display, id)
    return JSON.stringify(first) === JSON.stringify(second) && second
  }, { what: 'the window geometry to settle' })
}

export async function windowGeometry(display, id) {
  const info = await x11(display, 'xwininfo', ['-id', id])
  const field = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1])
  const client = {
    x: field('Absolute upper-left X'),
    y: field('Absolute upper-left Y'),
    width: field('Width'),
    height: field('Height'),
  }
  const raw = await windowProperty(display, id, '_NET_FRAME_EXTENTS')
  const [left, right, top, bottom] = raw ? raw.split(',').map((v) => Number(v.trim())) : [0, 0, 0, 0]
  return {
    client,
    extents: { left, right, top, bottom },
    frame: {
      x: client.x - left,
      y: client.y - top,
      width: client.width + left + right,
      height: client.height + top + bottom,
    },
  }
}

export async function closeWindow(display, id) {
  await x11(display, paths.xclose, [id])
}

export async function readTiles(file) {
  const buf = await readFile(file)
  const [width, height, tile] = [buf.readUInt32LE(0), buf.readUInt32LE(4), buf.readUInt32LE(8)]
  const size = 8 + Math.ceil(width / tile) * Math.ceil(height / tile) * 4
  const frames = []
  for (let at = 12; at + size <= buf.length; at += size) {
    const tiles = new Uint32Array(buf.buffer.slice(buf.byteOffset + at + 8, buf.byteOffset + at + size))
    frames.push({ t: buf.readDoubleLE(at), tiles })
  }
  return { width, height, tile, frames }
}

export async function screenTiles(display) {
  const dir = await mkdtemp(join(tmpdir(), 'lirvat-screen-'))
  try {
    await x11(display, paths.screenWatch, ['0', join(dir, 'grab')])
    return await readTiles(join(dir, 'grab.tiles'))
  } finally {
    await rm(dir, { recursive: true, force: true })
  }
}

export function tileColours(frame, width, tile, rect) {
  const cols = Math.ceil(width / tile)
  const colours = []
  for (let ty = Math.floor(rect.y / tile); ty * tile < rect.y + rect.height; ty++)
    for (let tx = Math.floor(rect.x / tile); tx * tile < rect.x + rect.width; tx++) {
      const c = frame.tiles[ty * cols + tx]
      colours.push([(c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff])
    }
  return colours
}

export async function screenshot(display, file) {
  await x11(display, 'import', ['-window', 'root', file])
}

async function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer()
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolvePort(port))
    })
    server.on('error', reject)
  })
}

// WebKitWebDriver on a free port, with the sessions it has opened.
async function runDriver(args, env) {
  const port = await freePort()
  const proc = startProcess(paths.driver, [`--port=${port}`, '--host=local', ...args], { env, group: true })
  const url = `http://127.0.0.1:${port}`
  try {
    await waitFor(async () => (await fetch(`${url}/status`)).ok, { what: 'WebKitWebDriver' })
  } catch (e) {
    await proc.stop()
    throw new Error(`${e.message}\n${proc.stderr()}`)
  }
  const sessions = new Set()
  return {
    url,
    process: proc,
    async open(browserOptions, timeoutMs) {
      const body = { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': browserOptions } } }
      const value = await driverCommand(url, 'POST', '/session', body, AbortSignal.timeout(timeoutMs))
      const session = makeSession(url, value.sessionId)
      sessions.add(session)
      session.closed.then(() => sessions.delete(session))
      return session
    },
    async stop() {
      for (const s of sessions) await s.close().catch(() => {})
      await proc.stop()
    },
  }
}

export async function startDriver({ display, profile, env = {} }) {
  const driver = await runDriver([], baseEnv({ ...display.env, ...profile.env, ...env }))
  return {
    url: driver.url,
    process: driver.process,
    newSession: ({ binary = paths.lirvatTest, args = [], timeoutMs = 30000 } = {}) =>
      driver.open({ binary, args }, timeoutMs),
    stop: () => driver.stop(),
  }
}

export async function attachDriver({ display, profile, env = {} }) {
  // The app serves its automation on this address; the driver connects
  // there instead of starting an app of its own.
  const target = `127.0.0.1:${await freePort()}`
  // With the engine's processes in its group, stopped with it before the
  // profile they write to goes.
  const app = startProcess(paths.lirvatTest, [], {
    env: baseEnv({ ...display.env, ...profile.env, ...env, WEBKIT_INSPECTOR_SERVER: target }),
    group: true,
  })
  const startAttached = () =>
    runDriver([`--target=${target}`, '--replace-on-new-session'], baseEnv({ ...display.env, ...profile.env, ...env }))
  let driver
  try {
    driver = await startAttached()
  } catch (e) {
    await app.stop()
    throw e
  }
  // Now and then, right after a page process died, the driver never answers
  // a new session; one started afresh on the same app does.
  const SESSION_ATTEMPT_MS = 10000
  const openOrRestart = async (timeoutMs) => {
    try {
      return await driver.open({ binary: paths.lirvatTest }, Math.min(timeoutMs, SESSION_ATTEMPT_MS))
    } catch (e) {
      if (e.name !== 'TimeoutError') throw e
      // A driver that does not answer is not asked to close its sessions.
      await driver.process.stop()
      driver = await startAttached()
      throw e
    }
  }
  return {
    get url() {
      return driver.url
    },
    get process() {
      return driver.process
    },
    app,
    // Until the app serves its automation, a session is refused.
    newSession: ({ timeoutMs = 30000 } = {}) =>
      waitFor(() => openOrRestart(timeoutMs), { timeoutMs, intervalMs: 250, what: 'a session on the running app' }),
    async stop() {
      await driver.stop()
      await app.stop()
    },
  }
}

async function driverCommand(url, method, path, body, signal) {
  const res = await fetch(url + path, {
    method,
    signal,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  const json = await res.json()
  if (!res.ok) {
    const v = json.value ?? {}
    throw new Error(`WebDriver ${method} ${path}: ${v.error ?? res.status}: ${v.message ?? ''}`)
  }
  return json.value
}

function makeSession(url, id) {
  let markClosed
  const closed = new Promise((r) => (markClosed = r))
  const command = (method, path, body) => driverCommand(url, method, `/session/${id}${path}`, body)
  return {
    id,
    closed,
    command,
    execute: (script, ...args) => command('POST', '/execute/sync', { script, args }),
    executeAsync: (script, ...args) => command('POST', '/execute/async', { script, args }),
    navigate: (to) => command('POST', '/url', { url: to }),
    currentUrl: () => command('GET', '/url'),
    title: () => command('GET', '/title'),
    screenshotPng: async () => Buffer.from(await command('GET', '/screenshot'), 'base64'),
    // Ends the session; the driver then stops the app. An app that has
    // already gone (its window closed) is fine.
    async close() {
      await driverCommand(url, 'DELETE', `/session/${id}`).catch(() => {})
      markClosed()
    },
  }
}

export async function waitForPage(session, { timeoutMs = 20000 } = {}) {
  return waitFor(async () => (await session.execute('return document.readyState')) === 'complete', {
    timeoutMs,
    what: 'the page to load',
  })
}

export async function openPageWindow(session, display, path) {
  const before = await findWindows(display)
  const link = await session.execute(
    `const a = document.createElement('a');
     a.href = arguments[0]; a.target = '_blank'; a.textContent = 'open';
     a.style = 'position:fixed;left:50%;top:8px;z-index:2147483647;background:#fff;color:#000';
     document.body.append(a);
     return a`,
    path,
  )
  await session.command('POST', `/element/${link[ELEMENT_KEY]}/click`, {})
  await session.execute('arguments[0].remove()', link)
  return waitFor(async () => (await findWindows(display)).find((id) => !before.includes(id)), {
    what: `the app window of ${path}`,
  })
}

export async function openPageWindowHandle(session, display, path) {
  const before = await session.command('GET', '/window/handles')
  await openPageWindow(session, display, path)
  const handles = await waitFor(async () => {
    const now = await session.command('GET', '/window/handles')
    return now.length > before.length && now
  }, { what: `the window of ${path} reachable by the driver` })
  return handles.find((handle) => !before.includes(handle))
}

export async function startWindowSession({ wm = true } = {}) {
  const display = await startDisplay({ wm })
  const profile = await makeProfile()
  let driver
  const stop = async () => {
    await driver?.stop()
    await display.stop()
    await profile.cleanup()
  }
  try {
    driver = await startDriver({ display, profile })
    const session = await driver.newSession()
    await waitForPage(session)
    return { display, profile, driver, session, stop }
  } catch (e) {
    await stop()
    throw e
  }
}
