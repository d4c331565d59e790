// The author's pack upload in the real window, against the service
// stand-in: a PNG cover handed to the page's picker, the pack created, a
// folder of audio files dropped from another application onto the zone,
// three rows uploaded and the pack submitted.
// What the stand-in's store then holds shows what the window's engine made
// of the files: a WebP cover, the WAV rewritten as 16-bit 44.1 kHz PCM
// sent as "audio/wav", MP3 and FLAC as picked.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import {
  clickFound as click,
  dropFromApplication,
  ELEMENT_KEY,
  makeProfile,
  signedInSession,
  startDriver,
  waitFor,
  waitForPage,
  waitForWindow,
  windowGeometry,
} from './harness.mjs'
import { callStandin, useStandinAndDisplay } from './standin_api.mjs'
import { makePng, makeWav, pcm16Header, wavHeader, webpSize } from '../fixtures/media.mjs'

const world = useStandinAndDisplay()
const api = (method, path, body) => callStandin(world.standin, method, path, body)

/** A GET as the signed-in author. */
async function asAuthor(token, path) {
  const response = await fetch(`${world.standin.url}${path}`, { headers: { Authorization: `Bearer ${token}` } })
  assert.ok(response.ok, `${path}: ${response.status}`)
  return response.json()
}

async function object(key) {
  const response = await fetch(`${world.standin.url}/__test/objects/${key}`)
  assert.equal(response.status, 200, key)
  return Buffer.from(await response.arrayBuffer())
}

/** The element the script finds, once it is there. */
const find = (session, script, ...args) => waitFor(() => session.execute(script, ...args), { what: script })

/** Types into a field, or hands file paths (one a line) to a file input. */
async function sendKeys(session, script, text) {
  const element = await find(session, script)
  await session.command('POST', `/element/${element[ELEMENT_KEY]}/value`, { text })
}

const BUTTON = `return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0] && !b.disabled) ?? null`

test('an author uploads a pack: WebP cover, WAV rewritten at 44.1 kHz 16-bit, MP3 and FLAC as picked', async () => {
  await api('POST', '/__test/reset')
  await api('POST', '/__test/config', { processingMs: 300 })
  const tokens = await api('POST', '/api/v1/auth/signin', { email: 'artist@lirvat.test', password: 'artist-pass' })
  const seeded = (await asAuthor(tokens.access_token, '/api/v1/me/samples?limit=100')).items
  const mp3 = await object(seeded.find((s) => s.file_path.endsWith('.mp3')).file_path)
  const flac = await object(seeded.find((s) => s.file_path.endsWith('.flac')).file_path)

  const root = mkdtempSync(join(tmpdir(), 'lirvat-pack-'))
  const dir = join(root, 'Night Drums')
  mkdirSync(dir)
  const files = {
    'Dark Kick 01.wav': makeWav({ rate: 48000, bits: 24, frames: 4800 }),
    'bass loop.mp3': mp3,
    'pad loop.flac': flac,
    'notes.txt': Buffer.from('not audio'),
    '._kick.wav': Buffer.from('AppleDouble'),
  }
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dir, name), bytes)
  writeFileSync(join(root, 'cover.png'), makePng(1200, 900))

  const profile = await makeProfile()
  const driver = await startDriver({ display: world.display, profile })
  try {
    const session = await signedInSession(driver, tokens, '/me/packs/upload')
    await waitForPage(session)

    await sendKeys(session, `return document.querySelector('[data-step="info"] [data-picker="files"]')`, join(root, 'cover.png'))
    await find(session, `return document.querySelector('[data-step="info"] img')`)
    await sendKeys(session, `return document.querySelector('#pack-title')`, 'Оконный пак')
    await click(session, BUTTON, 'Создать пак')

    const zone = await find(
      session,
      `const r = document.querySelector('[data-step="samples"] [data-slot="samples-zone"]')?.getBoundingClientRect()
       return r && { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`,
    )
    const app = (await windowGeometry(world.display, await waitForWindow(world.display))).client
    const source = await dropFromApplication(world.display, [dir], { x: app.x + zone.x, y: app.y + zone.y }, {
      beside: { x: app.x + zone.x + 300, y: app.y + zone.y + 250 },
    })
    try {
      await waitFor(() => session.execute(`return document.querySelectorAll('[data-slot="upload-rows"] li').length === 3`), {
        what: 'three rows',
      })
    } finally {
      await source.stop()
    }
    await click(session, BUTTON, 'Загрузить')
    await waitFor(
      () => session.execute(`return document.querySelectorAll('[data-slot="upload-rows"] li[data-status="done"]').length === 3`),
      { timeoutMs: 30000, what: 'three uploaded rows' },
    )
    await click(session, BUTTON, 'Продолжить')
    await find(session, `return document.querySelector('[data-step="tags"] [data-asset-item]')`)
    await click(session, BUTTON, 'Отправить на модерацию')
    await waitFor(async () => new URL(await session.currentUrl()).pathname === '/me/packs', { what: 'My packs' })
    await session.close()

    const submit = (await api('GET', '/__test/log?method=POST&path=/api/v1/me/packs/:id/submit'))[0]
    const packId = submit.path.split('/')[5]
    const pack = await asAuthor(tokens.access_token, `/api/v1/sample-packs/${packId}`)
    assert.equal(pack.moderation_status, 'pending')
    assert.deepEqual(webpSize(await object(pack.cover_path)), { width: 800, height: 600 })

    const samples = (await asAuthor(tokens.access_token, `/api/v1/me/samples?pack_id=${packId}&limit=100`)).items
    const byTitle = Object.fromEntries(samples.map((s) => [s.title, s.file_path]))
    assert.deepEqual(Object.keys(byTitle).sort(), ['Dark_Kick_01', 'bass_loop', 'pad_loop'])
    const wav = await object(byTitle.Dark_Kick_01)
    assert.deepEqual(wavHeader(wav), pcm16Header({ length: wav.length, channels: 2, rate: 44100 }))
    assert.ok((await object(byTitle.bass_loop)).equals(mp3))
    assert.ok((await object(byTitle.pad_loop)).equals(flac))
    const puts = await api('GET', '/__test/log?method=PUT&path=/upload/*')
    assert.deepEqual(puts.map((p) => p.headers['content-type']).sort(), ['audio/flac', 'audio/mpeg', 'audio/wav', 'image/webp'])
  } finally {
    await driver.stop()
    await profile.cleanup()
    rmSync(root, { recursive: true, force: true })
  }
})
