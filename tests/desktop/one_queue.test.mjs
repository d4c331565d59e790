// One download queue for the whole app, in the real window against the
// stand-in: two windows downloading packs whose samples' names come out
// alike, the first window closed mid-run and the app started again; and a
// fresh load and a Back in the middle of a pack with slowed files. Each ends
// with every sample saved once, under its own name, with its own tags, and
// with a stored list that tells the truth.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import {
  clickFound,
  closeWindow,
  findWindows,
  makeProfile,
  openPageWindowHandle,
  processTree,
  signedInSession,
  startDriver,
  storedQueue,
  waitFor,
  waitForPage,
} from './harness.mjs'
import { callStandin, linkRequests, useStandinAndDisplay, userTokens } from './standin_api.mjs'
import { assertFilesTrue, PACK_BUTTON } from './pack_download.mjs'

const world = useStandinAndDisplay()
const api = (method, path, body) => callStandin(world.standin, method, path, body)


/** Every stored row done, and the samples as given, each once. */
function assertAllDone(items, sampleIds) {
  assert.deepEqual(items.filter((item) => item.status !== 'done'), [])
  assert.deepEqual(items.map((item) => item.sampleId).sort(), [...sampleIds].sort())
}

test('two windows, alike names, the first closed mid-run: after a restart every sample once, under its own name', async () => {
  await api('POST', '/__test/reset')
  const profile = await makeProfile()
  const driver = await startDriver({ display: world.display, profile })
  try {
    const folder = join(profile.home, 'Samples')
    // Two packs of one title share a folder; their samples' titles come out alike in pairs.
    const packs = [
      await api('POST', '/__test/catalogue/pack', { count: 30, title: 'Удары', sampleTitle: 'Удар', alike: 2 }),
      await api('POST', '/__test/catalogue/pack', { count: 30, title: 'Удары', sampleTitle: 'Удар', alike: 2 }),
    ]
    await api('POST', '/__test/faults', { method: 'GET', path: '/storage/*', delayMs: 150 })
    const session = await signedInSession(driver, await userTokens(world.standin), `/sample-pack/${packs[0].id}`, { downloadFolder: folder })
    const [firstWindow] = await findWindows(world.display)
    const first = await session.command('GET', '/window')
    const second = await openPageWindowHandle(session, world.display, `/sample-pack/${packs[1].id}`)

    await clickFound(session, PACK_BUTTON)
    await session.command('POST', '/window', { handle: second })
    await waitForPage(session)
    await clickFound(session, PACK_BUTTON)
    await session.command('POST', '/window', { handle: first })
    await waitFor(async () => {
      const stored = await storedQueue(session)
      return stored.length === 60 && stored.filter((item) => item.status === 'done').length >= 12
    }, { timeoutMs: 60000, what: 'both packs in the one stored list, some of them done' })

    // Closing the first window ends the app; the second window's rows are in the stored list.
    await closeWindow(world.display, firstWindow)
    await waitFor(async () => !(await processTree(driver.process.pid)).some((p) => p.name === 'lirvat-test'), {
      what: 'the app gone',
    })
    await session.close()

    const again = await driver.newSession()
    await waitForPage(again)
    const items = await waitFor(async () => {
      const stored = await storedQueue(again)
      return stored.length === 60 && stored.every((item) => item.status === 'done') && stored
    }, { timeoutMs: 90000, what: 'every row of both packs stored as done' })
    await again.close()
    assertAllDone(items, [...packs[0].sample_ids, ...packs[1].sample_ids])
    await assertFilesTrue(join(folder, 'Удары'), items)
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})

test('a fresh load and a Back in the middle of a pack: every file once, tagged, every row true', async () => {
  await api('POST', '/__test/reset')
  const profile = await makeProfile()
  const driver = await startDriver({ display: world.display, profile })
  try {
    const folder = join(profile.home, 'Samples')
    const pack = await api('POST', '/__test/catalogue/pack', { count: 45, title: 'Медленный', sampleTitle: 'Петля', alike: 3 })
    await api('POST', '/__test/faults', { method: 'GET', path: '/storage/*', delayMs: 400 })
    const session = await signedInSession(driver, await userTokens(world.standin), `/sample-pack/${pack.id}`, { downloadFolder: folder })
    await api('DELETE', '/__test/log')
    await clickFound(session, PACK_BUTTON)
    const doneCount = async () => (await storedQueue(session)).filter((item) => item.status === 'done').length
    await waitFor(async () => (await doneCount()) >= 6, { timeoutMs: 30000, what: 'a few files saved' })

    // A page loaded afresh in the middle of the run, then Back to the pack page.
    await session.navigate('lirvat://localhost/legal/privacy')
    await waitForPage(session)
    const done = await doneCount()
    await waitFor(async () => (await doneCount()) >= done + 6, { timeoutMs: 30000, what: 'the run going on after the load' })
    await session.command('POST', '/back', {})
    await waitForPage(session)
    const items = await waitFor(async () => {
      const stored = await storedQueue(session)
      return stored.length === 45 && stored.every((item) => item.status === 'done') && stored
    }, { timeoutMs: 90000, what: 'every row stored as done' })
    assertAllDone(items, pack.sample_ids)
    await assertFilesTrue(join(folder, 'Медленный'), items)
    // A row cut off by a load (and the page that was left goes on running
    // for a while) is asked for once more; nothing a third time.
    const asked = await linkRequests(world.standin)
    assert.deepEqual(pack.sample_ids.filter((id) => !asked.has(id)), [])
    assert.ok([...asked.values()].every((n) => n <= 2), JSON.stringify([...asked]))
    const button = await session.execute(`return document.querySelector('[data-slot="pack-download"]')?.textContent ?? ''`)
    assert.match(button, /Загружено/)
    await session.close()
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})
