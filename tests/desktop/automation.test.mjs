// The app driven through WebKitWebDriver: the session gets the window `main`
// serving the embedded interface from the app's own origin; web storage
// outlives a run, what the page writes as it ends included; the page reaches
// the service; the release build refuses to be driven.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import {
  APP_URL,
  closeWindow,
  makeProfile,
  paths,
  processTree,
  startDisplay,
  startDriver,
  waitFor,
  waitForPage,
  waitForWindow,
} from './harness.mjs'
import { createStandin } from '../../standin/server.mjs'

let display
let standin
const owned = []

before(async () => {
  display = await startDisplay()
  standin = await createStandin({ port: 0 })
})
after(async () => {
  for (const stop of owned.reverse()) await stop()
  await standin?.close()
  await display?.stop()
})

async function driverWithProfile() {
  const profile = await makeProfile()
  owned.push(() => profile.cleanup())
  const driver = await startDriver({ display, profile })
  owned.push(() => driver.stop())
  return { profile, driver }
}

test('the session drives the window main on the app origin', async () => {
  const { driver } = await driverWithProfile()
  const session = await driver.newSession()
  await waitForPage(session)
  assert.equal(await session.currentUrl(), APP_URL)
  const page = await session.execute(
    'return { origin: location.origin, secure: window.isSecureContext, bridge: typeof window.__DESKTOP_IPC__ }',
  )
  assert.deepEqual(page, { origin: 'lirvat://localhost', secure: true, bridge: 'object' })

  // A history-mode route served straight from the scheme loads the app.
  await session.navigate(`${APP_URL}legal/privacy`)
  await waitForPage(session)
  assert.equal(await session.currentUrl(), `${APP_URL}legal/privacy`)
  assert.ok(await session.execute('return document.querySelector("script[type=module]") !== null'))
  await session.close()
})

test('the page fetches from the service across origins', async () => {
  const { driver } = await driverWithProfile()
  const session = await driver.newSession()
  await waitForPage(session)
  const answer = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     fetch(arguments[0]).then((r) => r.json().then((body) => done({ status: r.status, body })),
                               (e) => done({ error: String(e) }))`,
    `${standin.url}/health`,
  )
  assert.deepEqual(answer, { status: 200, body: { ok: true } })
  await session.close()
})

test('web storage written in one run is there in the next', async () => {
  const { driver } = await driverWithProfile()
  const first = await driver.newSession()
  await waitForPage(first)
  await first.execute('localStorage.setItem("lirvat-test-key", "kept")')
  // End the run the way a user does, so the app shuts down normally.
  await closeWindow(display, await waitForWindow(display))
  await first.close()

  const second = await driver.newSession()
  await waitForPage(second)
  const value = await waitFor(() => second.execute('return localStorage.getItem("lirvat-test-key")'), {
    what: 'the stored value',
    timeoutMs: 5000,
  })
  assert.equal(value, 'kept')
  await second.close()
})

test('the page stores what it writes as its window closes, or as the app quits', async () => {
  for (const end of ['close', 'quit']) {
    const { driver } = await driverWithProfile()
    const first = await driver.newSession()
    await waitForPage(first)
    await first.execute(`addEventListener('beforeunload', () => localStorage.setItem('lirvat-test-last', 'written'))`)
    if (end === 'close') await closeWindow(display, await waitForWindow(display))
    // The test build takes SIGUSR1 for the tray's "Выйти".
    else process.kill((await processTree(driver.process.pid)).find((p) => p.name === 'lirvat-test').pid, 'SIGUSR1')
    await first.close()

    const second = await driver.newSession()
    await waitForPage(second)
    assert.equal(await second.execute('return localStorage.getItem("lirvat-test-last")'), 'written', end)
    await second.close()
  }
})

test('the release build cannot be driven', async () => {
  const { driver } = await driverWithProfile()
  // The driver waits for an app that never answers; give up early.
  await assert.rejects(driver.newSession({ binary: paths.lirvat, timeoutMs: 8000 }))
})
