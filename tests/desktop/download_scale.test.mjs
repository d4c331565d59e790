// A whole pack of 1,000 samples in the real window, against the service
// stand-in, with the app killed (SIGKILL) in the middle of the run: the next
// run picks up the stored queue, fetches again only what was not stored as
// done, and ends with one file per sample, saved under its own name, and a
// stored queue of 1,000 done items, each sample once.
//
// The app talks to the API address compiled into it, so the stand-in listens
// on exactly that port here.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readdir } from 'node:fs/promises'
import { join } from 'node:path'
import { clickFound, makeProfile, processTree, signedInSession, startDriver, storedQueue, waitFor, waitForPage } from './harness.mjs'
import { callStandin, useStandinAndDisplay } from './standin_api.mjs'

const world = useStandinAndDisplay()
const api = (method, path, body) => callStandin(world.standin, method, path, body)

const PACK_SIZE = 1000
const LINK_PATH = /^\/api\/v1\/samples\/([^/]+)\/download$/

test('a pack of 1,000 saves every file once, across a kill in the middle of the run', async () => {
  await api('POST', '/__test/reset')
  const profile = await makeProfile()
  const driver = await startDriver({ display: world.display, profile })
  try {
    const folder = join(profile.home, 'Samples')
    const tokens = await api('POST', '/api/v1/auth/signin', { email: 'user@lirvat.test', password: 'user-pass' })
    const { id: packId, sample_ids: sampleIds } = await api('POST', '/__test/catalogue/pack', { count: PACK_SIZE, title: 'Scale' })

    const first = await signedInSession(driver, tokens, `/sample-pack/${packId}`, { downloadFolder: folder })
    await clickFound(first, `return document.querySelector('[data-slot="pack-download"]:not([disabled])')`)
    const doneBefore = await waitFor(
      async () => {
        const done = (await storedQueue(first)).filter((item) => item.status === 'done')
        return done.length >= PACK_SIZE * 0.4 && done
      },
      { timeoutMs: 60000, what: 'some 400 items stored as done' },
    )
    const app = (await processTree(driver.process.pid)).find((p) => p.name === 'lirvat-test')
    process.kill(app.pid, 'SIGKILL')
    await waitFor(async () => !(await processTree(driver.process.pid)).some((p) => p.pid === app.pid), { what: 'the app gone' })
    await first.close()
    await api('DELETE', '/__test/log')

    // The shell starts the queue as soon as the window opens, on any page.
    const second = await driver.newSession()
    await waitForPage(second)
    const items = await waitFor(
      async () => {
        const stored = await storedQueue(second)
        return stored.length === PACK_SIZE && stored.every((item) => item.status === 'done') && stored
      },
      { timeoutMs: 90000, what: 'every item stored as done' },
    )
    await second.close()

    assert.deepEqual(items.map((item) => item.sampleId).sort(), [...sampleIds].sort())
    const packFolder = join(folder, 'Scale')
    assert.equal(new Set(items.map((item) => item.savedPath)).size, PACK_SIZE)
    assert.ok(items.every((item) => item.savedPath.startsWith(`${packFolder}/`)))

    // One file per sample, each under the name its title gives: nothing was
    // saved a second time under another name. (A download cut off by the
    // kill may leave its hidden part file, removed by a later download.)
    const files = (await readdir(packFolder)).filter((name) => !/^\.lirvat-[0-9a-f]{16}\.part$/.test(name))
    assert.deepEqual(files.sort(), [...items.map((item) => item.savedPath.slice(packFolder.length + 1)), 'readme.txt'].sort())
    const numbers = files.filter((name) => name !== 'readme.txt').map((name) => Number(/^Scale (\d+)\.\w+$/.exec(name)?.[1]))
    assert.deepEqual(numbers.sort((a, b) => a - b), Array.from({ length: PACK_SIZE }, (_, i) => i + 1))

    // The second run fetched only what was not stored as done.
    const fetchedAgain = new Set(
      (await api('GET', '/__test/log?method=GET')).map((entry) => LINK_PATH.exec(entry.path)?.[1]).filter(Boolean),
    )
    assert.ok(fetchedAgain.size > 0 && fetchedAgain.size <= PACK_SIZE - doneBefore.length, `${fetchedAgain.size} fetched again`)
    assert.deepEqual(doneBefore.filter((item) => fetchedAgain.has(item.sampleId)), [])
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})
