// The administrators' upload wizard in Chromium against the stand-in: a pack
// with a cover, WAV, MP3 and FLAC files rewritten as WAV at the browser's
// own rate, titles cleaned of channel tags, tags edited, the pack published,
// and the tag recalculation passing through the worker page.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { standin, useAppBrowser, USERS } from '../support/harness'
import { makePng, makeWav, wavHeader } from '../../../tests/fixtures/media.mjs'
import { steerWorker } from './support'

const openPage = useAppBrowser()
const folders: string[] = []
afterEach(() => folders.splice(0).forEach((dir) => rmSync(dir, { recursive: true, force: true })))

const object = standin.object
const asAdmin = (path: string) => standin.getAs(USERS.admin, path)

/** Picked files named as sample files often are, channel tags included. */
async function pickedFiles() {
  const dir = mkdtempSync(join(tmpdir(), 'lirvat-admin-upload-'))
  folders.push(dir)
  const seeded = (await asAdmin('/api/v1/samples?limit=100')).items as { file_path: string }[]
  const files: Record<string, Buffer> = {
    'Dark Kick @lirvat_drums 01.wav': makeWav({ rate: 96000, bits: 24, frames: 9600 }),
    'beat.MP3': await object(seeded.find((s) => s.file_path.endsWith('.mp3'))!.file_path),
    'Loop 1.flac': await object(seeded.find((s) => s.file_path.endsWith('.flac'))!.file_path),
  }
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dir, name), bytes)
  writeFileSync(join(dir, 'cover.png'), makePng(640, 480))
  return { dir, paths: Object.keys(files).map((name) => join(dir, name)) }
}

const toastTexts = (page: Page) => page.locator('[data-testid="admin-toasts"] [role="status"]').allTextContents()

describe('admin upload wizard', () => {
  it('builds, uploads, tags and publishes a pack; the recalculation passes the worker', async () => {
    const tokens = await standin.signIn(USERS.admin)
    const { dir, paths } = await pickedFiles()
    const { page } = await openPage('/admin', { tokens })
    await page.waitForURL((url) => url.pathname === '/admin/upload')
    await page.getByRole('button', { name: 'Хорошо!' }).click()
    const deviceRate = await page.evaluate(() => new AudioContext().sampleRate)

    // Step 1: cover, title, translation, channel check, creation.
    await page.locator('[data-step="info"] [data-picker="files"]').setInputFiles(join(dir, 'cover.png'))
    await page.waitForSelector('[data-slot="cover-zone"] img')
    await page.locator('#admin-pack-title').fill('Admin Drums')
    await page.locator('#admin-pack-description').fill('Dark trap drums')
    await page.locator('[data-slot="translate"]').click()
    await expect.poll(() => toastTexts(page)).toContain('Описание переведено')
    await page.locator('#admin-pack-channel').fill('lirvat_test')
    await page.getByRole('button', { name: 'Проверить' }).click()
    await expect.poll(() => page.locator('[data-slot="channel-check"]').textContent()).toContain('Бот может проверять подписку: @lirvat_test')
    await page.getByRole('button', { name: 'Создать и продолжить' }).click()

    // Step 2: three files, four workers, every one stored as WAV.
    await page.waitForSelector('[data-step="samples"]')
    await page.locator('[data-step="samples"] [data-picker="files"]').setInputFiles(paths)
    await expect.poll(() => page.locator('[data-slot="upload-summary"]').textContent()).toContain('3 файла')
    await page.getByRole('button', { name: 'Загрузить' }).click()
    await page.waitForSelector('[data-slot="upload-row"][data-status="done"] >> nth=2', { timeout: 30_000 })
    expect(await page.locator('[data-slot="upload-summary"]').textContent()).toMatch(/3 файла — загружено 3\s*100%/)

    const created = await standin.log({ method: 'POST', path: '/api/v1/admin/samples' })
    const bodies = created.map((c) => JSON.parse(c.body))
    expect(bodies.map((b) => b.title).sort()).toEqual(['Dark_Kick_01', 'Loop_1', 'beat'])
    expect(new Set(bodies.map((b) => b.lite_tag_global_thresh))).toEqual(new Set([0.45]))
    const puts = await standin.log({ method: 'PUT', path: '/upload/*' })
    expect(puts.map((p) => p.headers['content-type']).sort()).toEqual(['audio/wav', 'audio/wav', 'audio/wav', 'image/webp'])

    const creation = (await standin.log({ method: 'POST', path: '/api/v1/admin/sample-packs' }))[0]
    expect(JSON.parse(creation.body)).toMatchObject({ title: 'Admin Drums', create_as_draft: true, telegram_channel: 'lirvat_test' })
    const packId = (await standin.log({ method: 'POST', path: '/api/v1/admin/sample-packs/:id/samples' }))[0].path.split('/')[5]
    const samples = (await asAdmin(`/api/v1/me/samples?pack_id=${packId}&limit=100`)).items as { title: string; file_path: string }[]
    expect(samples.map((s) => s.title).sort()).toEqual(['Dark_Kick_01', 'Loop_1', 'beat'])
    for (const sample of samples) {
      const bytes = await object(sample.file_path)
      expect(wavHeader(bytes), sample.title).toMatchObject({ riff: 'RIFF', wave: 'WAVEfmt ', format: 1, rate: deviceRate, bits: 16 })
    }

    // Step 3: the processed samples, a tag added and removed, recalculation, publication.
    await steerWorker({ steps: 3 })
    await page.getByRole('button', { name: 'Продолжить' }).click()
    await page.waitForSelector('[data-step="tags"] [data-asset-item]')
    await expect
      .poll(async () => {
        await page.locator('[data-slot="pack-samples"]').getByRole('button', { name: 'Обновить' }).click()
        return page.locator('[data-slot="tag-chip"]').count()
      }, { timeout: 10_000 })
      .toBeGreaterThan(0)
    const chips = async () => (await page.locator('[data-slot="tag-chip"]').allTextContents()).map((c) => c.trim())
    const before = await chips()
    const extra = ((await asAdmin('/api/v1/admin/tags?limit=30')).items as { name: string }[]).map((t) => t.name).find((n) => !before.includes(n))!
    await page.locator('#admin-tag-search').fill(extra)
    await page.locator('[data-slot="tag-results"] button', { hasText: extra }).first().click()
    await expect.poll(chips).toEqual([...before, extra])
    await expect.poll(() => toastTexts(page)).toContain(`Тег «${extra}» добавлен ко всем семплам`)
    await page.getByRole('button', { name: `Убрать тег ${extra}` }).click()
    await expect.poll(chips).toEqual(before)
    await expect.poll(() => toastTexts(page)).toContain('Тег удалён из всех семплов пака')

    await steerWorker({ paused: true })
    await page.locator('[data-slot="recalculate"]').click()
    await expect.poll(() => toastTexts(page)).toContain('Пересчёт тегов поставлен в очередь')
    expect((await standin.log({ method: 'POST', path: '/api/v1/admin/sample-packs/:id/tags/recalculate' }))[0].query).toBe('global_thresh=0.35')

    await page.locator('[data-slot="publish"]').click()
    await page.waitForSelector('[data-slot="published"]')
    await expect.poll(() => toastTexts(page)).toContain('Пак опубликован')

    // The worker page, reached through the sidebar: the job waits, runs and passes.
    await page.getByRole('link', { name: 'Воркер' }).click()
    const jobNames = (box: string) => page.getByTestId(box).getByTestId('job-name').allTextContents()
    await expect.poll(() => jobNames('worker-queued')).toEqual(['recalculate pack tags'])
    await steerWorker({ steps: 1 })
    await page.getByTestId('worker-refresh').click()
    await expect.poll(() => jobNames('worker-running')).toEqual(['recalculate pack tags'])
    const passedBefore = Number(await page.locator('[data-counter="complete"] .admin-stat-value').textContent())
    await steerWorker({ steps: 1 })
    await page.getByTestId('worker-refresh').click()
    await expect.poll(async () => Number(await page.locator('[data-counter="complete"] .admin-stat-value').textContent())).toBe(passedBefore + 1)
  })
})
