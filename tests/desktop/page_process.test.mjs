// A window whose page process dies, in the real window against the stand-in:
// the process killed in the middle of a pack's download, and a page that
// keeps dying. The app is started by the test and the driver attaches to it,
// since the driver drops its session with the page; each check after a
// death is made in a new session on the same running app.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readdir } from 'node:fs/promises'
import { join } from 'node:path'
import {
  attachDriver,
  clickFound,
  findWindows,
  makeProfile,
  openPageWindow,
  runTool,
  screenTiles,
  storedQueue,
  waitFor,
  waitForPage,
  windowGeometry,
} from './harness.mjs'
import { readTags } from './download_tags.mjs'
import { callStandin, linkRequests, useStandinAndDisplay } from './standin_api.mjs'
import { PACK_BUTTON, PART_FILE } from './pack_download.mjs'
import { engineProcesses, newEngineProcess, PAGE_PROCESS, sessionShowing, slowPackWindow } from './engine_process.mjs'

const world = useStandinAndDisplay()
const api = (method, path, body) => callStandin(world.standin, method, path, body)


const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

const pageProcesses = (app) => engineProcesses(app, PAGE_PROCESS)
const newPageProcess = (app, known) => newEngineProcess(app, PAGE_PROCESS, known)

test('the page process killed mid-run of a 300-sample pack: the window loads the page again and every sample is saved once', async () => {
  const run = await slowPackWindow(world)
  try {
    const { attached, session, pack, packPath, packFolder } = run
    await clickFound(session, PACK_BUTTON)
    const stored = await waitFor(
      async () => {
        const rows = await storedQueue(session)
        return rows.filter((item) => item.status === 'done').length >= 100 && rows
      },
      { timeoutMs: 60000, intervalMs: 250, what: 'a third of the pack saved' },
    )
    const doneBefore = new Set(stored.filter((item) => item.status === 'done').map((item) => item.sampleId))

    const [killed] = await pageProcesses(attached.app)
    await api('DELETE', '/__test/log')
    process.kill(killed, 'SIGKILL')
    await newPageProcess(attached.app, [killed])
    // The same app shows the pack page again and the run goes on by itself.
    const again = await sessionShowing(attached, packPath)
    const items = await waitFor(
      async () => {
        const rows = await storedQueue(again)
        return rows.length === 300 && rows.every((item) => item.status === 'done') && rows
      },
      { timeoutMs: 90000, intervalMs: 500, what: 'every row of the pack stored as done' },
    )
    assert.deepEqual(items.map((item) => item.sampleId).sort(), [...pack.sample_ids].sort())

    // One file a sample, under its own name, holding that sample.
    const files = (await readdir(packFolder)).filter((name) => name !== 'readme.txt' && !PART_FILE.test(name))
    assert.equal(files.length, 300, files.filter((name) => / \(\d+\)\./.test(name)).join(', '))
    assert.deepEqual(files.sort(), items.map((item) => item.savedPath.slice(packFolder.length + 1)).sort())
    const held = []
    for (const name of files) held.push((await readTags(join(packFolder, name)))?.comment?.split('/sample/')[1])
    assert.deepEqual(held.sort(), [...pack.sample_ids].sort())

    // Nothing saved before the kill was fetched again; a row the kill cut off
    // (its link perhaps asked for just before) once more at most.
    const asked = await linkRequests(world.standin)
    assert.deepEqual([...asked.keys()].filter((id) => doneBefore.has(id)), [])
    assert.deepEqual([...asked].filter(([, n]) => n > 2), [])

    // The window answers clicks as before.
    await clickFound(again, `return document.querySelector('a[href="/downloads"]')`)
    await waitFor(async () => (await again.execute('return location.pathname')) === '/downloads', {
      what: 'the Downloads page after a click',
    })
    assert.equal(attached.app.proc.exitCode, null)
  } finally {
    await run.stop()
  }
})

/**
 * Where the window shows the notice of a page that keeps dying: the app's
 * background over nearly all of it and one light button in the middle. The
 * button's centre on the screen, or null while the window shows anything
 * else (a page has its sidebar and panels).
 */
async function noticeButton(id) {
  const { client } = await windowGeometry(world.display, id)
  const { width, tile, frames } = await screenTiles(world.display)
  const cols = Math.ceil(width / tile)
  let tiles = 0
  let dark = 0
  const light = []
  for (let y = Math.ceil(client.y / tile) * tile; y + tile <= client.y + client.height; y += tile)
    for (let x = Math.ceil(client.x / tile) * tile; x + tile <= client.x + client.width; x += tile) {
      const c = frames[0].tiles[(y / tile) * cols + x / tile]
      tiles++
      if (c === 0x0c0c0c) dark++
      else if (((c >> 16) & 0xff) >= 0xe0 && ((c >> 8) & 0xff) >= 0xe0 && (c & 0xff) >= 0xe0) light.push({ x, y })
    }
  if (dark < tiles * 0.9 || light.length === 0) return null
  const centre = (axis) => Math.round(light.reduce((sum, at) => sum + at[axis], 0) / light.length + tile / 2)
  const button = { x: centre('x'), y: centre('y') }
  return Math.abs(button.x - (client.x + client.width / 2)) < 2 * tile ? button : null
}

test('a page that dies three times within a minute is not loaded a fourth time: the window says so, and trying again brings it back', async () => {
  await api('POST', '/__test/reset')
  const profile = await makeProfile()
  const attached = await attachDriver({ display: world.display, profile })
  try {
    let session = await attached.newSession()
    await waitForPage(session)
    const [mainWindow] = await findWindows(world.display)
    const xdotool = (...args) => runTool('xdotool', args.map(String), { display: world.display })
    // Each window with the page processes of the other windows, which go on
    // as they are, and a way of pressing "Попробовать снова".
    const windows = [
      {
        name: 'the main window',
        path: '/legal/privacy',
        async open() {
          await session.navigate('lirvat://localhost/legal/privacy')
          await waitForPage(session)
          return { id: mainWindow, others: [] }
        },
        tryAgain: (id, button) => xdotool('mousemove', button.x, button.y, 'click', 1),
      },
      {
        name: 'a second window',
        path: '/legal/terms',
        async open() {
          const others = await pageProcesses(attached.app)
          return { id: await openPageWindow(session, world.display, '/legal/terms'), others }
        },
        // The button has the focus.
        tryAgain: (id) => xdotool('windowactivate', '--sync', id, 'key', 'Return'),
      },
    ]
    for (const window of windows) {
      const { id, others } = await window.open()
      // A killed process may linger a moment before the app reaps it.
      const gone = [...others]
      for (let death = 1; death <= 3; death++) {
        const page = await newPageProcess(attached.app, gone)
        process.kill(page, 'SIGKILL')
        gone.push(page)
        if (death < 3) {
          // A session asked for while the window is still bringing its page
          // back may never be answered by the engine's automation: asked once
          // the new page process is there and has had a moment to load.
          await newPageProcess(attached.app, gone)
          await sleep(1500)
          session = await sessionShowing(attached, window.path)
        }
      }

      const button = await waitFor(() => noticeButton(id), { what: `the notice in ${window.name}` })
      await sleep(1000)
      const pages = await pageProcesses(attached.app)
      assert.deepEqual(pages.filter((pid) => !gone.includes(pid)), [], `${window.name} loaded its page a fourth time`)
      assert.deepEqual(await noticeButton(id), button, window.name)

      await window.tryAgain(id, button)
      session = await sessionShowing(attached, window.path)
      await waitFor(async () => (await noticeButton(id)) === null, { what: `the page in place of the notice in ${window.name}` })
    }
    assert.equal(attached.app.proc.exitCode, null)
  } finally {
    await attached.stop()
    await profile.cleanup()
  }
})
