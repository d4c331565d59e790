// restartApp through the page's bridge: the window closes and the same
// program starts again in the same process.
import { test } from 'node:test'
import assert from 'node:assert/strict'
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
  let pid
  try {
    const session = await driver.newSession()
    await waitForPage(session)
    pid = await pidOf(display, await waitForWindow(display))

    // The page ends with the call, so the driver's answer may be an error.
    await session.execute('window.__DESKTOP_IPC__.invoke("restartApp")').catch(() => {})
    await waitFor(async () => (await findWindows(display)).length === 0, { intervalMs: 20, what: 'the window to close' })
    const again = await waitForWindow(display)
    // Started again in place: the same process, a fresh window.
    assert.equal(await pidOf(display, again), pid)
    assert.ok(alive(pid))
  } finally {
    await driver.stop()
    if (pid && alive(pid)) process.kill(pid, 'SIGTERM')
    await display.stop()
    await profile.cleanup()
  }
})
