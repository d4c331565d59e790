// Sample administration in Chromium against the stand-in, signed in as an
// administrator: a new sample from a WAV with a new tag, its tempo and key
// edited (a refusal keeps the dialog), its author changed; the type of three
// samples changed and two deleted at once. And the stand-in's sample rules.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { apiAs, standin, USERS, useAppBrowser } from '../support/harness'
import { makeWav } from '../../../tests/fixtures/media.mjs'

const openPage = useAppBrowser()
const WAIT = { timeout: 15_000 }
const folders: string[] = []
afterEach(() => folders.splice(0).forEach((dir) => rmSync(dir, { recursive: true, force: true })))

async function openAsAdmin() {
  const tokens = await standin.signIn(USERS.admin)
  const { page } = await openPage('/admin/samples', { tokens })
  await page.getByRole('button', { name: 'Хорошо!' }).click()
  await page.getByTestId('samples-shown').waitFor(WAIT)
  return page
}

const toastTexts = (page: Page) => page.locator('[data-testid="admin-toasts"] [role="status"]').allTextContents()
const row = (page: Page, id: string) => page.locator(`[data-asset-item="${id}"]`)
const tick = (page: Page, id: string) => row(page, id).locator('input[type="checkbox"]').check()

function wavFile(name: string): string {
  const dir = mkdtempSync(join(tmpdir(), 'lirvat-admin-samples-'))
  folders.push(dir)
  const path = join(dir, name)
  writeFileSync(path, makeWav({ rate: 44100, bits: 16, frames: 22050 }))
  return path
}

describe('sample administration', () => {
  it('creates a sample from a WAV with a new tag, edits its tempo and key, and gives it another author', async () => {
    const page = await openAsAdmin()
    const admin = await apiAs('admin')

    await page.getByTestId('samples-new').click()
    const dialog = page.getByTestId('sample-edit-dialog')
    await dialog.locator('#sample-title').fill('Admin Kick')
    await dialog.locator('#sample-tag-text').fill('Sub Boom')
    await dialog.getByTestId('sample-create-tag').click()
    await expect.poll(() => toastTexts(page)).toContain('Tag created')
    expect(await dialog.getByTestId('sample-tags-selected').textContent()).toBe('Selected: 1')
    await dialog.locator('[data-picker="files"]').setInputFiles(wavFile('kick.wav'))
    await expect.poll(() => dialog.getByTestId('sample-file-zone').textContent()).toContain('kick.wav')
    await dialog.getByTestId('sample-save').click()
    await expect.poll(() => toastTexts(page), WAIT).toContain('Sample created')
    await dialog.waitFor({ state: 'hidden' })

    const made = (await admin('GET', '/api/v1/samples?q=Admin%20Kick')).body.items
    expect(made.map((s: { title: string; tags: { name: string }[] }) => [s.title, s.tags.map((t) => t.name)])).toEqual([
      ['Admin Kick', ['Sub Boom']],
    ])
    const id = made[0].id as string

    await page.locator('[data-testid="samples-search"] input').fill('Admin Kick')
    await row(page, id).waitFor(WAIT)
    await row(page, id).getByTitle('Редактировать').click()
    await dialog.locator('#sample-bpm').fill('-5')
    await dialog.locator('#sample-key').fill('F#m')
    await dialog.getByTestId('sample-save').click()
    await expect.poll(() => toastTexts(page)).toContain('bpm: a number of at least 0, or null')
    expect(await dialog.isVisible()).toBe(true)
    expect(await dialog.locator('#sample-key').inputValue()).toBe('F#m')
    await dialog.locator('#sample-bpm').fill('95')
    await dialog.getByTestId('sample-save').click()
    await expect.poll(() => toastTexts(page)).toContain('Sample updated')
    expect((await admin('GET', `/api/v1/samples/${id}`)).body).toMatchObject({ bpm: 95, key: 'F#m', title: 'Admin Kick' })

    await row(page, id).waitFor(WAIT)
    await row(page, id).locator('[data-slot="row-menu"]').click()
    await page.getByRole('menuitem', { name: 'Сменить автора' }).click()
    const author = page.getByTestId('sample-author-dialog')
    await author.getByPlaceholder('Поиск по имени или email...').fill('artist')
    await author.locator('[data-user="u-artist"]').click()
    await author.getByTestId('sample-author-save').click()
    await expect.poll(() => toastTexts(page)).toContain('Автор сэмпла обновлён')
    const own = await standin.getAs(USERS.artist, '/api/v1/me/samples?limit=100')
    expect(own.items.map((s: { id: string }) => s.id)).toContain(id)
  })

  it('changes the type of three samples, filters by it, and deletes two one after another', async () => {
    const admin = await apiAs('admin')
    const first = (await admin('GET', '/api/v1/samples?limit=20')).body
    const ids = first.items.slice(0, 3).map((s: { id: string }) => s.id) as string[]
    const page = await openAsAdmin()
    const subtitle = () => page.getByTestId('samples-subtitle').textContent()
    await expect.poll(subtitle, WAIT).toBe(`${first.total} сэмплов в библиотеке`)

    for (const id of ids) await tick(page, id)
    expect(await page.getByTestId('samples-bulk').textContent()).toContain('3 выбрано')
    await page.getByTestId('samples-bulk-type').click()
    const typeDialog = page.getByTestId('sample-bulk-type-dialog')
    expect(await typeDialog.textContent()).toContain('Изменить тип (3 сэмплов)')
    await typeDialog.getByTestId('sample-bulk-type').click()
    await page.getByRole('option', { name: 'Preset' }).click()
    await typeDialog.getByTestId('sample-bulk-type-apply').click()
    await expect.poll(() => toastTexts(page), WAIT).toContain('Обновлено 3 сэмплов')
    for (const id of ids) expect((await admin('GET', `/api/v1/samples/${id}`)).body.sample_type).toBe('preset')
    await page.getByTestId('samples-bulk').waitFor({ state: 'detached' })

    await page.getByRole('button', { name: 'Тип: All' }).click()
    await page.locator('[data-type="preset"]').click()
    await page.getByRole('button', { name: 'Тип: Preset' }).waitFor()
    await row(page, ids[2]).waitFor(WAIT)
    expect(await page.getByTestId('samples-chips').textContent()).toContain('Preset')

    await tick(page, ids[0])
    await tick(page, ids[1])
    page.once('dialog', (d) => void d.accept())
    await page.getByTestId('samples-bulk-delete').click()
    await expect.poll(() => toastTexts(page), WAIT).toContain('Удалено 2 сэмплов')
    const deletes = await standin.log({ method: 'DELETE', path: '/api/v1/admin/samples/:id' })
    expect(deletes.map((d) => d.path)).toEqual(ids.slice(0, 2).map((id) => `/api/v1/admin/samples/${id}`))
    expect(deletes[1].at - deletes[0].at).toBeGreaterThanOrEqual(200)
    for (const id of ids.slice(0, 2)) expect((await admin('GET', `/api/v1/samples/${id}`)).status).toBe(404)
    await row(page, ids[0]).waitFor({ state: 'detached' })
    await row(page, ids[2]).waitFor(WAIT)
  })
})

describe('sample administration in the stand-in', () => {
  it('checks every field of an edit and lists what is wrong', async () => {
    const admin = await apiAs('admin')
    const id = (await admin('GET', '/api/v1/samples?limit=1')).body.items[0].id
    const cases: Array<[string, object, number]> = [
      ['unknown type', { sample_type: 'drum' }, 422],
      ['negative tempo', { bpm: -1 }, 422],
      ['tempo as text', { bpm: '95' }, 422],
      ['no such key', { key: 'H' }, 422],
      ['unknown tag', { tag_ids: [99999] }, 422],
      ['tempo and key cleared', { bpm: null, key: null }, 200],
      ['minor key and tempo', { bpm: 0, key: 'C#m', sample_type: 'one_shot' }, 200],
    ]
    for (const [name, body, status] of cases) {
      expect({ name, status: (await admin('PATCH', `/api/v1/admin/samples/${id}`, body)).status }).toEqual({ name, status })
    }
    const refused = await admin('PATCH', `/api/v1/admin/samples/${id}`, { bpm: -1, key: 'H' })
    expect(refused.body.detail.map((d: { loc: string[] }) => d.loc[1])).toEqual(['bpm', 'key'])
    expect((await admin('GET', `/api/v1/samples/${id}`)).body).toMatchObject({ bpm: 0, key: 'C#m', sample_type: 'one_shot' })
  })

  it('shows samples without a pack to administrators only, and deletes and reassigns only what exists', async () => {
    const admin = await apiAs('admin')
    const slot = (await admin('POST', '/api/v1/admin/samples/upload-url')).body
    const put = await fetch(slot.upload_url, { method: 'PUT', body: new Uint8Array(makeWav({ rate: 44100, bits: 16, frames: 4410 })) })
    expect(put.status).toBeLessThan(300)
    const body = { title: 'Loose', file_path: slot.object_key, sample_type: 'loop', tag_ids: null, tag_with_lite_tagger: false }
    const { id } = (await admin('POST', '/api/v1/admin/samples', body)).body
    const user = await apiAs('user')
    expect((await admin('GET', '/api/v1/samples?q=Loose')).body.items.map((s: { id: string }) => s.id)).toEqual([id])
    expect((await user('GET', '/api/v1/samples?q=Loose')).body.items).toEqual([])
    expect((await user('GET', `/api/v1/samples/${id}`)).status).toBe(404)

    expect((await admin('PATCH', `/api/v1/admin/samples/${id}/author`, { user_id: 'u-nobody' })).status).toBe(404)
    expect((await admin('PATCH', `/api/v1/admin/samples/${id}/author`, { user_id: 'u-partner' })).status).toBe(200)
    expect((await admin('DELETE', `/api/v1/admin/samples/${id}`)).status).toBe(204)
    expect((await admin('DELETE', `/api/v1/admin/samples/${id}`)).status).toBe(404)
  })
})
