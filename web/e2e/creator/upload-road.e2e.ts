// The author's upload wizard in Chromium against the stand-in, from a
// picked cover and folder to the submitted pack, with the bytes the
// stand-in's store ends up holding; and a large draft resumed at its last
// step, paged in as the list's end comes into view.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, describe, expect, it } from 'vitest'
import { standin, standinUrl, useAppBrowser, USERS } from '../support/harness'
import { makePng, makeWav, pcm16Header, wavHeader, webpSize } from '../../../tests/fixtures/media.mjs'

const openPage = useAppBrowser()
const folders: string[] = []
afterEach(() => folders.splice(0).forEach((dir) => rmSync(dir, { recursive: true, force: true })))

async function object(key: string): Promise<Buffer> {
  const response = await fetch(standinUrl(`/__test/objects/${key}`))
  expect(response.status, key).toBe(200)
  return Buffer.from(await response.arrayBuffer())
}

async function asArtist(path: string) {
  const { access_token } = await standin.signIn(USERS.artist)
  return (await fetch(standinUrl(path), { headers: { Authorization: `Bearer ${access_token}` } })).json()
}

/** A folder "Night Drums" with what an author's sample folder may hold. */
async function sampleFolder() {
  const root = mkdtempSync(join(tmpdir(), 'lirvat-upload-'))
  folders.push(root)
  const dir = join(root, 'Night Drums')
  mkdirSync(dir)
  const seeded = (await asArtist('/api/v1/me/samples?limit=100')).items as { file_path: string }[]
  const mp3Key = seeded.find((s) => s.file_path.endsWith('.mp3'))!.file_path
  const flacKey = seeded.find((s) => s.file_path.endsWith('.flac'))!.file_path
  const files = {
    'Dark Kick 01.wav': makeWav({ rate: 48000, bits: 24, frames: 4800 }),
    'bass loop.mp3': await object(mp3Key),
    'pad loop.flac': await object(flacKey),
    'notes.txt': Buffer.from('not audio'),
    '._kick.wav': Buffer.from('AppleDouble'),
  }
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dir, name), bytes)
  return { dir, files }
}

describe('pack upload wizard', () => {
  it('creates a pack with a cover, uploads a folder, edits tags and submits it', async () => {
    await standin.config({ processingMs: 300 })
    const tokens = await standin.signIn(USERS.artist)
    const { dir, files } = await sampleFolder()
    const coverPath = join(folders[0], 'cover.png')
    writeFileSync(coverPath, makePng(1200, 900))
    const { page } = await openPage('/me/packs/upload', { tokens })
    await page.getByRole('button', { name: 'Хорошо!' }).click()

    await page.locator('[data-step="info"] [data-picker="files"]').setInputFiles(coverPath)
    await page.waitForSelector('[data-slot="cover-zone"] img')
    await page.locator('[data-step="info"] input[id="pack-title"]').fill('Ночные барабаны')
    await page.getByRole('button', { name: 'Создать пак' }).click()

    await page.waitForSelector('[data-step="samples"]')
    await page.locator('[data-step="samples"] [data-picker="folder"]').setInputFiles(dir)
    await page.waitForSelector('[data-slot="upload-rows"] li >> nth=2')
    expect(await page.locator('[data-slot="upload-rows"] li').allTextContents()).toHaveLength(3)
    await expect.poll(() => page.locator('[data-slot="upload-summary"]').textContent()).toContain('3 файла')
    await page.getByRole('button', { name: 'Загрузить' }).click()
    await page.waitForSelector('[data-slot="upload-rows"] li[data-status="done"] >> nth=2', { timeout: 30_000 })
    expect(await page.locator('[data-slot="upload-summary"]').textContent()).toMatch(/3 файла — 3 загружено\s*100%/)

    await page.getByRole('button', { name: 'Продолжить' }).click()
    await page.waitForSelector('[data-step="tags"] [data-asset-item]')
    // Tags come once the stand-in has processed the samples.
    await expect
      .poll(async () => {
        await page.getByRole('button', { name: 'Обновить' }).click()
        return page.locator('[data-slot="tag-chip"]').count()
      }, { timeout: 10_000 })
      .toBeGreaterThan(0)

    const chips = async () => (await page.locator('[data-slot="tag-chip"]').allTextContents()).map((c) => c.trim())
    const before = await chips()
    const seededTags = (await asArtist('/api/v1/tags?limit=30')).items as { name: string }[]
    const extra = seededTags.map((t) => t.name).find((name) => !before.includes(name))!
    await page.locator('#tag-search').fill(extra.toUpperCase())
    await page.locator('[data-slot="tag-results"] button', { hasText: extra }).click()
    await expect.poll(chips).toEqual([...before, extra])
    await page.getByRole('button', { name: `Убрать тег ${extra}` }).click()
    await expect.poll(chips).toEqual(before)

    await page.getByRole('button', { name: 'Отправить на модерацию' }).click()
    await page.waitForURL((url) => url.pathname === '/me/packs')

    // What the stand-in holds now.
    const packId = (await standin.log({ method: 'POST', path: '/api/v1/me/packs/:id/submit' }))[0].path.split('/')[5]
    const pack = await asArtist(`/api/v1/sample-packs/${packId}`)
    expect(pack).toMatchObject({ title: 'Ночные барабаны', moderation_status: 'pending' })
    const cover = await object(pack.cover_path)
    const size = webpSize(cover)
    expect(size).not.toBeNull()
    expect(size).toEqual({ width: 800, height: 600 })

    const samples = (await asArtist(`/api/v1/me/samples?pack_id=${packId}&limit=100`)).items as { title: string; file_path: string }[]
    const byTitle = Object.fromEntries(samples.map((s) => [s.title, s.file_path]))
    expect(Object.keys(byTitle).sort()).toEqual(['Dark_Kick_01', 'bass_loop', 'pad_loop'])
    const wav = await object(byTitle.Dark_Kick_01)
    expect(wavHeader(wav)).toEqual(pcm16Header({ length: wav.length, channels: 2, rate: 44100 }))
    expect((await object(byTitle.bass_loop)).equals(files['bass loop.mp3'])).toBe(true)
    expect((await object(byTitle.pad_loop)).equals(files['pad loop.flac'])).toBe(true)
    const puts = await standin.log({ method: 'PUT', path: '/upload/*' })
    expect(puts.map((p) => p.headers['content-type']).sort()).toEqual(['audio/flac', 'audio/mpeg', 'audio/wav', 'image/webp'])
  })

  it('resumes a pack of 250 samples at step 3, a hundred at a time as the list end comes into view', async () => {
    const created = await fetch(standinUrl('/__test/catalogue/pack'), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ count: 250, title: 'Big' }),
    })
    const { id } = await created.json()
    const { page } = await openPage(`/me/packs/upload?packId=${id}`, { tokens: await standin.signIn(USERS.artist) })
    const count = page.locator('[data-slot="samples-count"]')
    await expect.poll(() => count.textContent()).toMatch(/^\s*100 \/ 250\s*$/)
    for (const shown of ['200 / 250', '250']) {
      await page.locator('[data-slot="list-end"]').scrollIntoViewIfNeeded()
      await expect.poll(async () => (await count.textContent())?.trim()).toBe(shown)
    }
    const pages = (await standin.log({ method: 'GET', path: '/api/v1/me/samples' })).map((e) => new URLSearchParams(e.query).get('page'))
    expect(pages).toEqual([null, '1', '2', '3'])
  })
})
