// The author's own packs in Chromium against the stand-in: a draft opened
// from the list, edited, grown by a new file and an existing sample, sent
// to moderation and, once approved, shown read-only with its count.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, describe, expect, it } from 'vitest'
import { apiAs, standin, standinUrl, useAppBrowser, USERS } from '../support/harness'
import { makePng, makeWav } from '../../../tests/fixtures/media.mjs'

const openPage = useAppBrowser()
const folders: string[] = []
afterEach(() => folders.splice(0).forEach((dir) => rmSync(dir, { recursive: true, force: true })))

function tempFile(name: string, bytes: Buffer): string {
  const dir = mkdtempSync(join(tmpdir(), 'lirvat-my-packs-'))
  folders.push(dir)
  writeFileSync(join(dir, name), bytes)
  return join(dir, name)
}

async function object(key: string): Promise<Buffer> {
  const response = await fetch(standinUrl(`/__test/objects/${key}`))
  expect(response.status, key).toBe(200)
  return Buffer.from(await response.arrayBuffer())
}

const bodies = async (method: string, path: string) => (await standin.log({ method, path })).map((e) => JSON.parse(e.body))
const statuses = async (method: string, path: string) => (await standin.log({ method, path })).map((e) => e.status)

async function openAsArtist(path: string) {
  const tokens = await standin.signIn(USERS.artist)
  const opened = await openPage(path, { tokens })
  await opened.page.getByRole('button', { name: 'Хорошо!' }).click()
  return opened.page
}

describe('my packs', () => {
  it('edits a draft, adds samples, submits it, and shows it approved', async () => {
    await standin.config({ processingMs: 100 })
    const artist = await apiAs('artist')
    const elsewhere = (await artist('GET', '/api/v1/me/packs/pack-1')).body.samples[0]
    const page = await openAsArtist('/me/packs')

    const draft = page.locator('[data-slot="my-pack"]', { hasText: 'Черновик' }).filter({ has: page.locator('[data-slot="resume-upload"]') })
    await draft.locator('[data-slot="pack-card"]').click()
    await page.waitForURL((url) => url.pathname === '/me/packs/pack-3')

    await page.locator('#pack-title').fill('Черновик 2')
    await page.locator('#pack-description').fill('<b>жирный</b> текст')
    await page.getByRole('button', { name: 'Сохранить' }).click()
    await expect.poll(() => bodies('PATCH', '/api/v1/me/packs/pack-3')).toEqual([
      { title: 'Черновик 2', description: '<b>жирный</b> текст', cover_path: 'covers/pack-3.svg', telegram_channel: null },
    ])
    expect(await statuses('PATCH', '/api/v1/me/packs/pack-3')).toEqual([200])

    const wav = makeWav({ rate: 44100, bits: 16, frames: 2205 })
    await page.locator('#new-sample-file').setInputFiles(tempFile('hat.open.wav', wav))
    await expect.poll(() => page.locator('#new-sample-title').inputValue()).toBe('hat.open')
    await page.getByRole('button', { name: 'Загрузить и добавить' }).click()
    await expect.poll(async () => (await bodies('POST', '/api/v1/me/packs/pack-3/samples')).length).toBe(1)
    const [created] = await bodies('POST', '/api/v1/me/samples')
    expect(created).toMatchObject({ title: 'hat.open', sample_type: 'loop', tag_with_lite_tagger: false })
    expect(created).not.toHaveProperty('lite_tag_pack_id')
    const added = (await artist('GET', '/api/v1/me/packs/pack-3')).body.samples.find((s: { title: string }) => s.title === 'hat.open')
    expect((await object(added.file_path)).equals(wav)).toBe(true)
    await expect.poll(() => page.locator('#new-sample-title').inputValue()).toBe('')

    await page.getByRole('button', { name: 'Показать мои сэмплы' }).click()
    await page.locator('[data-slot="my-sample"]', { hasText: elsewhere.title }).first().getByRole('checkbox').click()
    await page.getByRole('button', { name: 'Добавить выбранные (1)' }).click()
    await expect.poll(async () => (await bodies('POST', '/api/v1/me/packs/pack-3/samples'))[1]).toEqual({ sample_ids: [elsewhere.id] })
    await page.waitForSelector(`[data-asset-item] >> text=${elsewhere.title}`)

    await page.getByRole('button', { name: 'На модерацию' }).click()
    await expect.poll(() => page.locator('[data-slot="pack-status"]').textContent()).toBe('На модерации')
    expect(await page.locator('[data-slot="pack-form"]').count()).toBe(0)
    expect(await page.locator('[data-slot="pack-additions"]').count()).toBe(0)
    expect(await page.locator('[data-slot="pack-description"]').textContent()).toContain('<b>жирный</b> текст')
    expect(await standin.log({ method: 'GET', path: '/api/v1/me/telegram/check-channel' })).toEqual([])

    const moderator = await apiAs('moderator')
    expect((await moderator('POST', '/api/v1/moderation/packs/pack-3/approve')).status).toBe(200)
    await page.reload()
    await expect.poll(() => page.locator('[data-slot="pack-status"]').textContent()).toBe('Одобрен')
    expect(await page.locator('[data-slot="pack-downloads"]').textContent()).toContain('Скачиваний: 0')
    await expect.poll(() => page.getByRole('link', { name: 'Открыть в каталоге' }).getAttribute('href')).toBe('/sample-pack/pack-3')
    // Only the desktop window downloads whole packs.
    expect(await page.getByRole('button', { name: 'Скачать весь пак' }).count()).toBe(0)
  })

  it('keeps the cover when its upload is refused', async () => {
    await standin.fault({ method: 'PUT', path: '/upload/*', status: 403 })
    const page = await openAsArtist('/me/packs/pack-6')
    await page.locator('#pack-cover').setInputFiles(tempFile('cover.png', makePng(64, 64)))
    await page.getByRole('button', { name: 'Сохранить' }).click()
    await expect.poll(() => bodies('PATCH', '/api/v1/me/packs/pack-6')).toMatchObject([{ cover_path: 'covers/pack-6.svg' }])
    expect(await statuses('PATCH', '/api/v1/me/packs/pack-6')).toEqual([200])
    expect((await standin.log({ method: 'PUT', path: '/upload/*' }))[0].status).toBe(403)
  })

  it("shows another author's pack as not found", async () => {
    const page = await openAsArtist('/me/packs/pack-4')
    await page.waitForSelector('[data-slot="empty-title"]')
    expect(await page.locator('[data-slot="empty-title"]').textContent()).toBe('Пак не найден')
    await page.getByRole('link', { name: 'К моим пакам' }).click()
    await page.waitForURL((url) => url.pathname === '/me/packs')
  })
})
