// A download history that outgrows the web view's storage, in the real
// window against the stand-in: 5 packs of 1,000 samples with long Cyrillic
// names, the app killed in the middle of the fifth and started again. The
// stored list keeps every unfinished row and the newest history; nothing
// saved is fetched again.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { clickFound, makeProfile, processTree, signedInSession, startDriver, storedQueue, waitFor, waitForPage } from './harness.mjs'
import { callStandin, linkRequests, useStandinAndDisplay, userTokens } from './standin_api.mjs'
import { PACK_BUTTON, PACK_BUTTON_TEXT } from './pack_download.mjs'

const world = useStandinAndDisplay()
const api = (method, path, body) => callStandin(world.standin, method, path, body)


/** Rows of a pack stored as done, counted in the page (the stored text runs to megabytes). */
const storedDone = (session, packId) =>
  session.execute(
    `return JSON.parse(localStorage.getItem('lirvat_download_queue') ?? '[]').filter((item) => item.packId === arguments[0] && item.status === 'done').length`,
    packId,
  )

test('5 packs of 1,000 with long Cyrillic names: after a restart every unfinished row and the newest history are back', async () => {
  await api('POST', '/__test/reset')
  const profile = await makeProfile()
  const driver = await startDriver({ display: world.display, profile })
  try {
    const folder = join(profile.home, 'Samples')
    const packs = []
    for (let p = 1; p <= 5; p++) {
      packs.push(
        await api('POST', '/__test/catalogue/pack', {
          count: 1000,
          title: `Ночной город: звуки пустых улиц, дождя и далёких поездов, записанные на плёнку, том ${p}`,
          sampleTitle: `Атмосферная петля с виниловым треском, том ${p}, дубль`,
        }),
      )
    }
    const session = await signedInSession(driver, await userTokens(world.standin), `/sample-pack/${packs[0].id}`, { downloadFolder: folder })
    for (const [n, pack] of packs.entries()) {
      if (n > 0) {
        await session.navigate(`lirvat://localhost/sample-pack/${pack.id}`)
        await waitForPage(session)
      }
      await clickFound(session, PACK_BUTTON)
      if (n < 4) {
        await waitFor(async () => (await session.execute(PACK_BUTTON_TEXT)).includes('Загружено'), {
          timeoutMs: 120000,
          intervalMs: 500,
          what: `pack ${n + 1} downloaded`,
        })
      }
    }
    // The fifth pack in the middle of its run when the app is killed.
    await waitFor(async () => (await storedDone(session, packs[4].id)) >= 100, {
      timeoutMs: 60000,
      intervalMs: 500,
      what: 'the fifth pack under way',
    })
    const stored = await storedQueue(session)
    const app = (await processTree(driver.process.pid)).find((p) => p.name === 'lirvat-test')
    process.kill(app.pid, 'SIGKILL')
    await waitFor(async () => !(await processTree(driver.process.pid)).some((p) => p.pid === app.pid), { what: 'the app gone' })
    await session.close()

    // What the kill left: every row of the fifth pack (the unfinished ones
    // among them) and, before it, the newest of the history.
    const fifth = stored.filter((item) => item.packId === packs[4].id)
    assert.equal(fifth.length, 1000)
    // Within the storage's budget (its text costs two bytes a character), three packs and more.
    const text = JSON.stringify(stored)
    assert.ok(text.length * 2 <= 4 * 1024 * 1024 && stored.length >= 3000, `${stored.length} rows, ${text.length} characters`)
    assert.deepEqual(stored.slice(0, 1000).map((item) => item.packId), Array(1000).fill(packs[4].id))
    assert.ok(stored.slice(1000, 2000).every((item) => item.packId === packs[3].id && item.status === 'done'))
    const doneBefore = new Set(stored.filter((item) => item.status === 'done').map((item) => item.sampleId))

    await api('DELETE', '/__test/log')
    const again = await driver.newSession()
    await waitForPage(again)
    await waitFor(async () => (await storedDone(again, packs[4].id)) === 1000, {
      timeoutMs: 120000,
      intervalMs: 500,
      what: 'the fifth pack finished after the restart',
    })
    const items = await storedQueue(again)
    await again.close()
    // Nothing that was saved was fetched again; the newest history is still there.
    const asked = new Set((await linkRequests(world.standin)).keys())
    assert.deepEqual([...asked].filter((id) => doneBefore.has(id)), [])
    assert.ok(asked.size <= 1000 - fifth.filter((item) => item.status === 'done').length)
    assert.ok(items.slice(1000, 2000).every((item) => item.packId === packs[3].id && item.status === 'done'))
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})
