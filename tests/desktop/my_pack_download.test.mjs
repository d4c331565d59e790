// The download of an author's whole approved pack from its own page in the
// real window: samples stored as MP3, FLAC and WAV without a file name of
// their own are all queued and each lands in the pack folder under its own
// extension, with its tags written; pressed again, it queues nothing, as
// every sample is downloaded already.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdir } from 'node:fs/promises'
import { join } from 'node:path'
import { clickFound, makeProfile, signedInSession, startDriver, storedQueue, waitFor } from './harness.mjs'
import { callStandin, settings, useStandinAndDisplay } from './standin_api.mjs'
import { readTags } from './download_tags.mjs'

const world = useStandinAndDisplay()
const api = (method, path, body) => callStandin(world.standin, method, path, body)

const BUTTON = `return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0] && !b.disabled) ?? null`

test("an author's approved pack downloads whole, each file with its own extension and tags", async () => {
  await api('POST', '/__test/reset')
  const { id: packId, sample_ids: ids } = await api('POST', '/__test/catalogue/pack', { count: 3, title: 'Own Road', nameless: true })
  const tokens = await api('POST', '/api/v1/auth/signin', { email: 'artist@lirvat.test', password: 'artist-pass' })
  const profile = await makeProfile()
  const folder = join(profile.home, 'Сэмплы')
  await mkdir(folder, { recursive: true })
  const driver = await startDriver({ display: world.display, profile })
  try {
    const session = await signedInSession(driver, tokens, `/me/packs/${packId}`, { downloadFolder: folder })
    await clickFound(session, BUTTON, 'Скачать весь пак')

    const queue = () => storedQueue(session)
    await waitFor(async () => (await queue()).filter((item) => item.status === 'done').length === 3, {
      timeoutMs: 30000,
      what: 'three done items',
    })
    const packFolder = join(folder, 'Own Road')
    const files = { 'Own Road 1.mp3': ids[0], 'Own Road 2.flac': ids[1], 'Own Road 3.wav': ids[2] }
    const items = await queue()
    assert.deepEqual(items.map((item) => item.savedPath).sort(), Object.keys(files).map((name) => join(packFolder, name)))
    assert.ok(items.every((item) => item.packId === packId))
    for (const [name, sampleId] of Object.entries(files)) {
      assert.deepEqual(await readTags(join(packFolder, name)), {
        title: name.replace(/\.\w+$/, ''),
        artist: 'Own Road',
        comment: `Downloaded from ${settings.siteUrl}/sample/${sampleId}`,
      }, name)
    }

    await clickFound(session, BUTTON, 'Скачать весь пак')
    await new Promise((resolve) => setTimeout(resolve, 1000))
    assert.equal((await queue()).length, 3)
    await session.close()
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})
