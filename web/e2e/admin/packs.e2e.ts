// Pack administration in Chromium against the stand-in, signed in as an
// administrator: the list with search, paging and filters, the author
// change, deletion, the CSV export and the redistribution.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { readFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { apiAs, standin, standinUrl, USERS, useAppBrowser } from '../support/harness'
import { makePng } from '../../../tests/fixtures/media.mjs'

const openPage = useAppBrowser()
// Page loads in a busy run take longer than a poll's default second.
const WAIT = { timeout: 15_000 }

async function openAs(who: keyof typeof USERS, path: string) {
  const tokens = await standin.signIn(USERS[who])
  return openPage(path, { tokens })
}

const addPacks = (body: object) =>
  fetch(standinUrl('/__test/catalogue/packs'), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  }).then((r) => r.json() as Promise<{ ids: string[] }>)

const toastTexts = (page: Page) => page.locator('[data-testid="admin-toasts"] [role="status"]').allTextContents()
const cards = (page: Page) => page.locator('[data-testid="packs-grid"] [data-pack]')
const shown = (page: Page) => page.getByTestId('packs-shown').textContent()

async function exportOnce(page: Page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('packs-csv').click()])
  return { name: download.suggestedFilename(), bytes: await readFile((await download.path())!) }
}

describe('pack administration', () => {
  it('a user opening /admin/packs lands on "/" and the list is never asked', async () => {
    const { page } = await openAs('user', '/admin/packs')
    await page.waitForURL((url) => url.pathname === '/')
    await page.waitForLoadState('networkidle')
    expect(await standin.log({ path: '/api/v1/admin/sample-packs' })).toHaveLength(0)
  })

  it('lists, searches, pages, filters, changes an author and deletes', async () => {
    await addPacks({ count: 45, status: 'pending' })
    const { page } = await openAs('admin', '/admin/packs')
    await expect.poll(() => page.getByTestId('packs-subtitle').textContent(), WAIT).toBe('51 паков всего')
    await expect.poll(() => shown(page), WAIT).toBe('Показано 20 из 51 · прокрутите вниз для загрузки')

    // Covers the list left out are looked up on the public record.
    await expect.poll(() => page.locator('[data-pack="pack-admin-50"] [data-testid="pack-cover"]').count(), WAIT).toBe(1)

    await page.getByTestId('packs-sentinel').scrollIntoViewIfNeeded()
    await expect.poll(() => shown(page), WAIT).toBe('Показано 40 из 51 · прокрутите вниз для загрузки')

    // Only the seeded packs are approved, and none is on the first pages: the
    // sentinel stays in view and loads on until they come.
    await page.getByTestId('packs-status').click()
    await page.getByRole('option', { name: 'approved' }).click()
    await expect.poll(() => cards(page).count(), WAIT).toBe(3)
    await expect.poll(() => shown(page), WAIT).toBe('Показано 51 из 51')
    expect(await page.getByTestId('packs-subtitle').textContent()).toBe('51 паков всего')
    await page.getByTestId('packs-status').click()
    await page.getByRole('option', { name: 'Все статусы' }).click()

    await page.getByTestId('packs-search').fill('Ночной')
    await expect.poll(() => cards(page).count(), WAIT).toBe(1)
    const card = page.locator('[data-pack="pack-1"]')
    expect(await card.getByTestId('pack-owner').textContent()).toContain('владелец: beatmaker')
    expect(await card.getByTestId('pack-resume').count()).toBe(0)

    await card.getByTestId('pack-author').click()
    const dialog = page.getByTestId('pack-author-dialog')
    await dialog.getByPlaceholder('Поиск по имени или email...').fill('partner')
    await dialog.locator('[data-user="u-partner"]').click()
    expect(await dialog.getByTestId('user-picker-chosen').textContent()).toBe('partnerlabel — partner@lirvat.test')
    await dialog.getByTestId('pack-author-save').click()
    await page.getByText('Автор пака обновлён').waitFor()
    await expect.poll(() => card.getByTestId('pack-owner').textContent(), WAIT).toContain('владелец: partnerlabel')

    page.once('dialog', (d) => void d.accept())
    await card.getByTestId('pack-delete').click()
    await page.getByText('Deleted').waitFor()
    await page.getByTestId('packs-empty').waitFor()
    const admin = await apiAs('admin')
    expect((await admin('GET', '/api/v1/sample-packs/pack-1')).status).toBe(404)

    await page.getByTestId('packs-search').fill('Черновик')
    await expect.poll(() => page.locator('[data-pack="pack-3"] [data-testid="pack-resume"]').getAttribute('href'), WAIT).toBe(
      '/admin/upload?packId=pack-3',
    )
  })

  it('edits the title and cover, removes and adds a tag, and queues a recalculation', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'lirvat-admin-packs-'))
    try {
      writeFileSync(join(dir, 'cover.png'), makePng(320, 240))
      const { page } = await openAs('admin', '/admin/packs')
      await page.getByTestId('packs-search').fill('Солнечный')
      const card = page.locator('[data-pack="pack-2"]')
      await card.getByTestId('pack-edit').click()
      const dialog = page.getByTestId('pack-edit-dialog')
      await dialog.getByText('Редактировать пак').waitFor()

      const tags = dialog.getByTestId('pack-tags')
      await tags.locator('[data-tag="house"]').click()
      await page.getByText('Тег удалён из пака').waitFor()
      await expect.poll(() => tags.locator('[data-tag="house"]').count(), WAIT).toBe(0)
      await dialog.getByPlaceholder('Поиск тегов...').fill('fx')
      await dialog.locator('[data-testid="pack-tag-results"] [data-tag="fx"]').click()
      await page.getByText('Тег «fx» добавлен ко всем семплам').waitFor()
      await tags.locator('[data-tag="fx"]').waitFor()
      await dialog.getByTestId('pack-recalculate').click()
      await page.getByText('Пересчёт поставлен в очередь (порог 0.35)').waitFor()

      await dialog.getByLabel('Название').fill('  Солнечный хаус 2 ')
      await dialog.locator('[data-picker="files"]').setInputFiles(join(dir, 'cover.png'))
      await dialog.getByText('Новая обложка (preview)').waitFor()
      await dialog.getByTestId('pack-save').click()
      await page.getByText('Pack updated').waitFor()

      const admin = await apiAs('admin')
      const pack = (await admin('GET', '/api/v1/sample-packs/pack-2')).body
      expect(pack.title).toBe('Солнечный хаус 2')
      expect(pack.cover_path).toMatch(/^covers\/pack-2\//)
      expect((await standin.object(pack.cover_path)).subarray(8, 12).toString()).toBe('WEBP')
      const samples = (await admin('GET', '/api/v1/samples?pack_id=pack-2&limit=50')).body.items
      const names = samples.map((x: { tags: Array<{ name: string }> }) => x.tags.map((t) => t.name))
      expect(names.every((n: string[]) => n.includes('fx') && !n.includes('house'))).toBe(true)
      await expect.poll(() => card.getByTestId('pack-title').textContent(), WAIT).toBe('Солнечный хаус 2')
    } finally {
      rmSync(dir, { recursive: true, force: true })
    }
  })

  it('creates a pack with "Новый пак": a blank title refused, then published at once with its cover', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'lirvat-admin-packs-'))
    try {
      writeFileSync(join(dir, 'cover.png'), makePng(200, 200))
      const { page } = await openAs('admin', '/admin/packs')
      await page.getByTestId('packs-shown').waitFor(WAIT)
      await page.getByTestId('packs-new').click()
      const dialog = page.getByTestId('pack-edit-dialog')
      await dialog.getByText('Создать новый сэмпл-пак.').waitFor()
      await standin.clearLog()

      await dialog.getByLabel('Название').fill('   ')
      await dialog.getByTestId('pack-save').click()
      await page.getByText('Title required').waitFor()
      expect(await standin.log({ method: 'POST', path: '/api/v1/admin/sample-packs' })).toHaveLength(0)

      await dialog.getByLabel('Название').fill(' Новый админский ')
      await dialog.locator('[data-picker="files"]').setInputFiles(join(dir, 'cover.png'))
      await dialog.getByTestId('pack-save').click()
      await page.getByText('Pack created').waitFor()
      await dialog.waitFor({ state: 'hidden' })

      const [created] = await standin.log({ method: 'POST', path: '/api/v1/admin/sample-packs' })
      expect(JSON.parse(created.body)).toEqual({ title: 'Новый админский', description: null, create_as_draft: false })
      const admin = await apiAs('admin')
      const found = (await admin('GET', `/api/v1/admin/sample-packs?q=${encodeURIComponent('Новый админский')}`)).body.items
      expect(found.map((p: { moderation_status: string }) => p.moderation_status)).toEqual(['approved'])
      const id = found[0].id as string
      expect((await standin.log({ method: 'POST', path: '/api/v1/admin/sample-packs/:id/cover/upload-url' })).map((e) => e.path)).toEqual([
        `/api/v1/admin/sample-packs/${id}/cover/upload-url`,
      ])
      expect(found[0].cover_path).toMatch(new RegExp(`^covers/${id}/`))
      await expect.poll(() => page.locator(`[data-pack="${id}"]`).count(), WAIT).toBe(1)
    } finally {
      rmSync(dir, { recursive: true, force: true })
    }
  })

  it('"Удалить" pressed on a pack whose deletion is under way sends nothing more, and the answer empties the card', async () => {
    const { page } = await openAs('admin', '/admin/packs')
    const card = page.locator('[data-pack="pack-2"]')
    await card.waitFor(WAIT)
    await standin.fault({ method: 'DELETE', path: '/api/v1/admin/sample-packs/pack-2', delayMs: 1500, times: 1 })
    page.on('dialog', (d) => void d.accept())
    await card.getByTestId('pack-delete').click()
    await expect.poll(() => card.getByTestId('pack-delete').isDisabled()).toBe(true)
    // A second press meanwhile: the button takes none, and no second request goes out.
    await card.getByTestId('pack-delete').click({ force: true })
    await page.getByText('Deleted').waitFor(WAIT)
    await expect.poll(() => card.count(), WAIT).toBe(0)
    expect(await standin.log({ method: 'DELETE', path: '/api/v1/admin/sample-packs/:id' })).toHaveLength(1)
    expect(await toastTexts(page)).toEqual(['Deleted'])
  })

  it('exports the searched packs as CSV twice, with the awkward texts quoted and guarded', async () => {
    await addPacks({ count: 5 })
    const { page } = await openAs('admin', '/admin/packs')
    // The service trims the text: "пак" also finds two seeded descriptions.
    await page.getByTestId('packs-search').fill('Пак ')
    await expect.poll(() => cards(page).count(), WAIT).toBe(7)

    const first = await exportOnce(page)
    await page.getByText('Выгружено 7 паков').first().waitFor()
    const second = await exportOnce(page)
    expect(first.name).toBe(`packs-${new Date().toISOString().slice(0, 10)}.csv`)
    expect(second.bytes.equals(first.bytes)).toBe(true)

    const text = first.bytes.toString('utf8')
    expect(first.bytes.subarray(0, 3)).toEqual(Buffer.from([0xef, 0xbb, 0xbf]))
    expect(text.endsWith('\r\n')).toBe(false)
    const lines = text.slice(1).split('\r\n')
    expect(lines).toHaveLength(1 + 7) // the line feed inside a quoted field is no line end
    expect(lines[0]).toBe('id,title,description,created_at,creator')
    const byId = Object.fromEntries(lines.slice(1).map((l) => [l.split(',')[0], l]))
    const created = (id: string) => byId[id].split(',').slice(-2)[0]
    expect(byId['pack-admin-7']).toBe(`pack-admin-7,Пак 1,"Биты, басы и пэды",${created('pack-admin-7')},beatmaker`)
    expect(byId['pack-admin-8']).toContain(',"Пак ""в кавычках""",')
    expect(text).toContain(',"Первая строка\nвторая строка",')
    expect(byId['pack-admin-10']).toContain(",'=SUM(A1),")
    expect(byId['pack-admin-11']).toBe(`pack-admin-11,Пак 5,,${created('pack-admin-11')},beatmaker`)
  })

  it('deals seven packs of one user between two others', async () => {
    await addPacks({ count: 7, owner: 'u-moderator' })
    const { page } = await openAs('admin', '/admin/packs')
    await page.getByTestId('packs-redistribute').click()
    const dialog = page.getByTestId('redistribute-dialog')

    await dialog.getByPlaceholder('Найти пользователя...').fill('moderator')
    await dialog.locator('[data-user="u-moderator"]').click()
    await dialog.getByTestId('redistribute-count').click()
    await expect.poll(() => dialog.getByTestId('redistribute-preview').textContent(), WAIT).toBe('Всего паков у источников: 7')

    await dialog.getByTestId('redistribute-same').click()
    for (const [q, id] of [
      ['listener', 'u-user'],
      ['tgfan', 'u-telegram'],
    ]) {
      await dialog.getByPlaceholder('Найти получателя...').fill(q)
      await dialog.locator(`[data-user="${id}"]`).click()
    }
    await dialog.getByTestId('redistribute-run').click()
    await page.getByText('7 ок · 0 ошибок · всего 7').waitFor()
    expect(await dialog.getByTestId('redistribute-result').textContent()).toContain('Результат: 7 ок · 0 ошибок')

    const admin = await apiAs('admin')
    const owners = (await admin('GET', '/api/v1/admin/sample-packs?limit=100')).body.items
      .filter((p: { id: string }) => p.id.startsWith('pack-admin-'))
      .map((p: { created_by: string }) => p.created_by)
    expect(owners.filter((o: string) => o === 'u-user')).toHaveLength(4)
    expect(owners.filter((o: string) => o === 'u-telegram')).toHaveLength(3)
  })
})
