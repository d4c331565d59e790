// The road of one download in the real window, against the service
// stand-in: a row's download button puts the sample into the queue, the
// file lands in its pack folder under the chosen download folder with the
// pack's readme.txt, its title, artist and comment tags read back (MP3, WAV
// and FLAC), the Downloads page shows it done and its reveal reaches the
// file manager over D-Bus, and where none answers (nor opens the folder)
// the window says so, naming the file. A second test closes the app mid-download and
// sees the item finish in the next run. Then the drag-out: a downloaded row
// pulled with the real pointer starts the system drag with the composed
// cover image; a long press on a row not downloaded asks, and its answer
// goes through the queue. (One file: they share the stand-in's fixed port.)
//
// The app talks to the API address compiled into it (configuration/
// settings.json), so the stand-in listens on exactly that port here.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { existsSync } from 'node:fs'
import { mkdir, readFile } from 'node:fs/promises'
import { join } from 'node:path'
import { execFile } from 'node:child_process'
import { promisify } from 'node:util'
import {
  clickFound as click,
  closeWindow,
  makeProfile,
  startDriver,
  storedQueue,
  waitFor,
  waitForPage,
  waitForWindow,
  windowGeometry,
} from './harness.mjs'
import { callStandin, settings, useStandinAndDisplay } from './standin_api.mjs'
import { readTags } from './download_tags.mjs'


const world = useStandinAndDisplay()

const api = (method, path, body) => callStandin(world.standin, method, path, body)

/**
 * A fresh profile whose stored folder lies in its home, and a signed-in
 * user. The cache folder sits in the home as it does on a desktop, where the
 * file-system scope admits the drag images.
 */
async function desktopRun() {
  await api('POST', '/__test/reset')
  const profile = await makeProfile()
  const folder = join(profile.home, 'Музыка', 'Сэмплы')
  await mkdir(folder, { recursive: true })
  const cacheHome = join(profile.home, '.cache')
  profile.env.XDG_CACHE_HOME = cacheHome
  profile.appCache = join(cacheHome, settings.identifier)
  const driver = await startDriver({ display: world.display, profile })
  const tokens = await api('POST', '/api/v1/auth/signin', { email: 'user@lirvat.test', password: 'user-pass' })
  return { profile, folder, driver, tokens }
}

async function openApp(run) {
  const session = await run.driver.newSession()
  await waitForPage(session)
  return session
}

async function signInAt(session, run, path) {
  await session.execute(
    `localStorage.setItem('access_token', arguments[0]);
     localStorage.setItem('refresh_token', arguments[1]);
     localStorage.setItem('lirvat_download_folder', arguments[2]);
     localStorage.setItem('cookie_consent', 'true');`,
    run.tokens.access_token,
    run.tokens.refresh_token,
    run.folder,
  )
  await session.navigate(`lirvat://localhost${path}`)
  await waitForPage(session)
}

const ROW_DOWNLOAD = `return [...document.querySelectorAll('[data-layout="table"] [data-asset-item]')]
  .find((row) => row.querySelector('[data-slot="row-title"]')?.textContent.trim() === arguments[0])
  ?.querySelector('[data-slot="row-download"]') ?? null`

const queue = storedQueue

/** Records the file manager calls on the session bus. */
function watchFileManager() {
  const monitor = spawn(
    'dbus-monitor',
    ['--address', world.display.env.DBUS_SESSION_BUS_ADDRESS, "type='method_call',interface='org.freedesktop.FileManager1'"],
    { stdio: ['ignore', 'pipe', 'ignore'] },
  )
  let out = ''
  monitor.stdout.on('data', (d) => (out += d))
  return {
    ready: () => waitFor(() => out.includes('NameLost') || out.includes('NameAcquired'), { what: 'dbus-monitor' }),
    output: () => out,
    stop: () => monitor.kill('SIGTERM'),
  }
}

test('a row download reaches its pack folder with readme and tags, shows done and reveals', async () => {
  const run = await desktopRun()
  const monitor = watchFileManager()
  try {
    const { id: packId, sample_ids: ids } = await api('POST', '/__test/catalogue/pack', { count: 3, title: 'Road' })
    const session = await openApp(run)
    await signInAt(session, run, '/search?q=Road')
    for (const title of ['Road 1', 'Road 2', 'Road 3']) await click(session, ROW_DOWNLOAD, title)

    const packFolder = join(run.folder, 'Road')
    const files = { 'Road 1.mp3': ids[0], 'Road 2.flac': ids[1], 'Road 3.wav': ids[2] }
    await waitFor(async () => (await queue(session)).filter((item) => item.status === 'done').length === 3, {
      timeoutMs: 30000,
      what: 'three done items',
    })
    const items = await queue(session)
    assert.deepEqual(items.map((item) => item.savedPath).sort(), Object.keys(files).map((name) => join(packFolder, name)))
    assert.ok(items.every((item) => item.packId === packId && item.progress === 100))

    const today = new Date().toISOString().slice(0, 10)
    assert.equal(
      await readFile(join(packFolder, 'readme.txt'), 'utf8'),
      `Сэмплы скачаны с LIRVAT — ${settings.siteUrl}\nПак: Road\nДата: ${today}\n`,
    )
    for (const [name, sampleId] of Object.entries(files)) {
      const saved = join(packFolder, name)
      assert.deepEqual(await readTags(saved), {
        title: name.replace(/\.\w+$/, ''),
        artist: 'Road',
        comment: `Downloaded from ${settings.siteUrl}/sample/${sampleId}`,
      }, name)
    }

    await session.navigate('lirvat://localhost/downloads')
    await waitForPage(session)
    await waitFor(() => session.execute(`return document.querySelectorAll('[data-testid="download-row"][data-status="done"]').length === 3`), {
      what: 'three done rows',
    })
    await monitor.ready()
    await click(
      session,
      `return [...document.querySelectorAll('[data-testid="download-row"]')]
        .find((row) => row.textContent.includes(arguments[0]))?.querySelector('[aria-label="Показать в папке"]') ?? null`,
      'Road 3',
    )
    const uri = new URL(`file://${join(packFolder, 'Road 3.wav')}`).href
    await waitFor(() => monitor.output().includes('member=ShowItems'), { what: 'the file manager call' })
    assert.ok(monitor.output().includes(`string "${uri}"`), monitor.output())
    const told = await waitFor(
      () => session.execute(`return document.querySelector('[data-testid="reveal-failed-dialog"]')?.textContent ?? null`),
      { what: 'the message that the folder was not opened' },
    )
    assert.ok(told.includes('Папка не открыта') && told.includes(join(packFolder, 'Road 3.wav')), told)
    await session.close()
  } finally {
    monitor.stop()
    await run.driver.stop()
    await run.profile.cleanup()
  }
})

test('an item cut off by closing the app finishes in the next run', async () => {
  const run = await desktopRun()
  try {
    const { sample_ids: [sampleId] } = await api('POST', '/__test/catalogue/pack', { count: 1, title: 'Restart' })
    const objectKey = (await api('GET', `/api/v1/samples/${sampleId}`)).file_path
    // The file answers only after the app has gone.
    await api('POST', '/__test/faults', { method: 'GET', path: `/storage/${objectKey}`, delayMs: 15000, times: 1 })
    const first = await openApp(run)
    await signInAt(first, run, '/search?q=Restart')
    await click(first, ROW_DOWNLOAD, 'Restart 1')
    await waitFor(async () => (await queue(first))[0]?.status === 'downloading', { what: 'the item downloading' })
    // Link, folder and readme take moments; then the file request hangs on the delay.
    await new Promise((resolve) => setTimeout(resolve, 2000))
    assert.equal((await queue(first))[0].status, 'downloading')
    await closeWindow(world.display, await waitForWindow(world.display))
    await first.close()
    const saved = join(run.folder, 'Restart', `Restart 1.${objectKey.split('.').pop()}`)
    assert.equal(existsSync(saved), false)

    const second = await openApp(run)
    await waitFor(async () => (await queue(second))[0]?.status === 'done', { timeoutMs: 30000, what: 'the item done' })
    const [item] = await queue(second)
    assert.equal(item.savedPath, saved)
    assert.ok(existsSync(saved))
    assert.equal((await readTags(saved)).title, 'Restart 1')
    await second.close()
  } finally {
    await run.driver.stop()
    await run.profile.cleanup()
  }
})

const xdotool = (...args) => promisify(execFile)('xdotool', args, { env: { PATH: process.env.PATH, DISPLAY: world.display.name } })

/** Screen point at the middle of a row's duration cell (no link or image there to drag). */
async function rowPoint(session, title) {
  const { client } = await windowGeometry(world.display, await waitForWindow(world.display))
  const point = await waitFor(
    () =>
      session.execute(
        `const row = [...document.querySelectorAll('[data-layout="table"] [data-asset-item]')]
           .find((r) => r.querySelector('[data-slot="row-title"]')?.textContent.trim() === arguments[0]);
         const r = row?.querySelector('[data-slot="row-duration"]')?.getBoundingClientRect();
         return r ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;`,
        title,
      ),
    { what: `the row ${title}` },
  )
  return { x: Math.round(client.x + point.x), y: Math.round(client.y + point.y) }
}

/** Sizes of the windows on the screen that look like a drag image of this size. */
async function shownWindows(size) {
  const { stdout } = await promisify(execFile)('xwininfo', ['-root', '-tree'], { env: { PATH: process.env.PATH, DISPLAY: world.display.name } })
  return stdout.split('\n').filter((line) => line.includes(` ${size}+`))
}

function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG')
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), colorType: bytes[25] }
}

test('a downloaded row pulled 8 px starts the system drag with the composed cover image', async () => {
  const run = await desktopRun()
  try {
    const { id: packId } = await api('POST', '/__test/catalogue/pack', { count: 1, title: 'Drag' })
    const session = await openApp(run)
    await signInAt(session, run, '/search?q=Drag')
    await click(session, ROW_DOWNLOAD, 'Drag 1')
    await waitFor(async () => (await queue(session))[0]?.status === 'done', { timeoutMs: 30000, what: 'the download done' })
    const [{ savedPath }] = await queue(session)

    const { x, y } = await rowPoint(session, 'Drag 1')
    await xdotool('mousemove', String(x), String(y), 'mousedown', '1')
    await xdotool('mousemove', String(x + 4), String(y + 3)) // 5 px: still a press
    await new Promise((resolve) => setTimeout(resolve, 300))
    assert.equal(await session.execute(`return !!document.querySelector('[data-testid="drag-preview"]')`), false)
    await xdotool('mousemove', String(x + 30), String(y + 12))
    await waitFor(async () => (await shownWindows('128x160')).length > 0, { what: 'the drag image on the screen' })
    await xdotool('mousemove', String(x + 200), String(y + 200))
    await xdotool('mouseup', '1')

    const cover = await readFile(join(run.profile.appCache, `cover_${packId}.png`))
    assert.match(cover.subarray(0, 256).toString('utf8'), /<svg/) // the cover as fetched
    assert.deepEqual(pngSize(await readFile(join(run.profile.appCache, `${packId}.png`))), { width: 128, height: 160, colorType: 6 })
    // The drag saved the sample afresh, over its own file.
    assert.ok(existsSync(savedPath))
    await waitFor(async () => (await shownWindows('128x160')).length === 0, { what: 'the drag image gone after the release' })
    await session.close()
  } finally {
    await run.driver.stop()
    await run.profile.cleanup()
  }
})

test('a long press on a row not downloaded asks, and the answer downloads through the queue', async () => {
  const run = await desktopRun()
  try {
    await api('POST', '/__test/catalogue/pack', { count: 1, title: 'Press' })
    const session = await openApp(run)
    await signInAt(session, run, '/search?q=Press')
    const { x, y } = await rowPoint(session, 'Press 1')
    await xdotool('mousemove', String(x), String(y), 'mousedown', '1')
    await new Promise((resolve) => setTimeout(resolve, 450))
    await xdotool('mouseup', '1')
    await click(
      session,
      `return [...(document.querySelector('[data-testid="drag-dialog"]')?.querySelectorAll('button') ?? [])]
        .find((b) => b.textContent.trim() === arguments[0]) ?? null`,
      'Ок',
    )
    await waitFor(async () => (await queue(session))[0]?.status === 'done', { timeoutMs: 30000, what: 'the queued download done' })
    const [item] = await queue(session)
    assert.equal(item.title, 'Press 1')
    assert.ok(item.savedPath.startsWith(join(run.folder, 'Press') + '/'))
    assert.ok(existsSync(item.savedPath))
    await session.close()
  } finally {
    await run.driver.stop()
    await run.profile.cleanup()
  }
})
