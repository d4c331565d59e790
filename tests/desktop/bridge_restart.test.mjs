// restartApp through the page's bridge: the window closes and the same
// program starts again in the same process, handing the new run nothing the
// old one still had open.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { join } from 'node:path'
import {
  findWindows,
  makeProfile,
  startDisplay,
  startDriver,
  waitFor,
  waitForPage,
  waitForWindow,
  windowProperty,
} from './harness.mjs'

const pidOf = async (display, id) => Number(await windowProperty(display, id, '_NET_WM_PID'))
const alive = (pid) => {
  try {
    process.kill(pid, 0)
    return true
  } catch {
    return false
  }
}

test('restartApp closes the window and runs the program again', async () => {
  const display = await startDisplay({ wm: false })
  const profile = await makeProfile()
  const driver = await startDriver({ display, profile })
  // A download that never gets its answer: its connection is open when the
  // program starts again, and must close with the old run.
  const held = []
  let closed = false
  const server = createServer((req, res) => {
    held.push(res)
    req.socket.on('close', () => (closed = true))
  })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  let pid
  try {
    const session = await driver.newSession()
    await waitForPage(session)
    pid = await pidOf(display, await waitForWindow(display))

    await session.execute(
      `window.__DESKTOP_IPC__.invoke('download_file', { url: arguments[0], filename: 'held.wav', destFolder: arguments[1] })`,
      `http://127.0.0.1:${server.address().port}/held.wav`,
      join(profile.downloads, 'held'),
    )
    await waitFor(() => held.length === 1, { what: 'the held download to arrive' })

    // The page ends with the call, so the driver's answer may be an error.
    await session.execute('window.__DESKTOP_IPC__.invoke("restartApp")').catch(() => {})
    await waitFor(async () => (await findWindows(display)).length === 0, { intervalMs: 20, what: 'the window to close' })
    const again = await waitForWindow(display)
    // Started again in place: the same process, a fresh window.
    assert.equal(await pidOf(display, again), pid)
    assert.ok(alive(pid))
    await waitFor(() => closed, { what: 'the old run’s download connection to close' })
  } finally {
    held.forEach((r) => r.destroy())
    server.close()
    await driver.stop()
    if (pid && alive(pid)) process.kill(pid, 'SIGTERM')
    await display.stop()
    await profile.cleanup()
  }
})
