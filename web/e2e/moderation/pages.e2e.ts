// The partnership page and the moderation queue in Chromium against the
// stand-in, signed in as a partner, a moderator, and a user they refuse.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { apiAs, standin, standinUrl, useAppBrowser, USERS, type Role } from '../support/harness'
import { makePng } from '../../../tests/fixtures/media.mjs'

const openPage = useAppBrowser()
const PARTNERSHIP = '/api/v1/me/partnership'
const QUEUE = '/api/v1/moderation/packs'

async function openAs(who: Role, path: string) {
  const opened = await openPage(path, { tokens: await standin.signIn(USERS[who]) })
  await opened.page.getByRole('button', { name: 'Хорошо!' }).click()
  return opened
}

const rowOf = (page: Page, title: string) => page.locator('[data-slot="queue"] li', { hasText: title })

describe('partnership page', () => {
  it('the partner saves a channel link and a PNG logo, and sees the link after a reload', async () => {
    const { page } = await openAs('partner', '/me/partnership')
    const link = page.locator('#partner-channel')
    await link.waitFor()
    expect(await link.inputValue()).toBe('')
    await link.fill('  https://t.me/my_channel ')
    const png = makePng(64, 64)
    await page.locator('#partner-logo').setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: png })
    expect(await page.locator('[data-slot="logo-name"]').textContent()).toBe('logo.png')
    await page.getByRole('button', { name: 'Сохранить' }).click()
    await expect.poll(async () => (await standin.log({ method: 'PATCH', path: PARTNERSHIP })).length).toBe(1)

    const [patch] = await standin.log({ method: 'PATCH', path: PARTNERSHIP })
    const body = JSON.parse(patch.body)
    expect(body).toEqual({ telegram_channel_url: 'https://t.me/my_channel', logo_path: expect.stringMatching(/^logos\/u-partner\//) })
    expect(patch.status).toBe(200)
    const stored = await fetch(standinUrl(`/__test/objects/${body.logo_path}`))
    expect(stored.headers.get('content-type')).toBe('image/png')
    expect(Buffer.from(await stored.arrayBuffer()).equals(png)).toBe(true)
    await page.locator('[data-slot="logo-name"]').waitFor({ state: 'detached' })

    await page.reload()
    await expect.poll(() => link.inputValue()).toBe('https://t.me/my_channel')
  })

  it('a failed load shows only the red card', async () => {
    await standin.fault({ method: 'GET', path: PARTNERSHIP, status: 500, body: {} })
    const { page } = await openAs('partner', '/me/partnership')
    const card = page.locator('[data-slot="load-error"]')
    await card.waitFor()
    expect(await card.textContent()).toBe('Не удалось загрузить настройки')
    expect(await page.locator('[data-page="partnership"] input').count()).toBe(0)
    expect(await page.getByRole('button', { name: 'Сохранить' }).count()).toBe(0)
  })
})

describe('moderation queue', () => {
  it("the moderator opens an artist's submitted pack, approves it, and rejects another with a reason", async () => {
    const artist = await apiAs('artist')
    const markup = '<img src=x onerror="window.__injected=1">'
    const submitted = (await artist('POST', '/api/v1/me/packs', { title: 'Ночной эмбиент', description: markup })).body
    expect((await artist('POST', `/api/v1/me/packs/${submitted.id}/submit`)).status).toBe(200)

    const { page } = await openAs('moderator', '/moderation')
    const mine = rowOf(page, 'Ночной эмбиент')
    await mine.waitFor()
    expect(await page.locator('[data-slot="pack-title"]').allTextContents()).toEqual(['Techno Tools', 'Ночной эмбиент'])
    // The author's text stays text in the moderator's session.
    expect(await mine.locator('[data-slot="pack-description"]').textContent()).toBe(markup)
    expect(await mine.locator('img').count()).toBe(0)
    expect(await page.evaluate(() => (window as { __injected?: number }).__injected)).toBeUndefined()

    await mine.getByRole('link', { name: 'Открыть' }).click()
    await page.waitForURL((url) => url.pathname === `/sample-pack/${submitted.id}`)
    await page.getByText('Ночной эмбиент').first().waitFor()
    await page.goBack()

    await mine.getByRole('button', { name: 'Одобрить' }).click()
    // The row goes once the reload has come back without it.
    await expect.poll(() => page.locator('[data-slot="pack-title"]').allTextContents()).toEqual(['Techno Tools'])
    const anyone = await apiAs(null)
    const catalogue = (await anyone('GET', '/api/v1/sample-packs?limit=100')).body.items.map((p: { id: string }) => p.id)
    expect(catalogue).toContain(submitted.id)
    const { page: artistPage } = await openAs('artist', `/me/packs/${submitted.id}`)
    await expect.poll(() => artistPage.locator('[data-slot="pack-status"]').textContent()).toBe('Одобрен')

    const other = rowOf(page, 'Techno Tools')
    await other.getByRole('button', { name: 'Отклонить' }).click()
    const panel = page.locator('[data-slot="reject-panel"]')
    await panel.getByText('Причина отклонения (необязательно)').waitFor()
    await panel.getByPlaceholder('Текст…').fill('Слишком тихо')
    await panel.getByRole('button', { name: 'Отклонить' }).click()
    await page.getByText('Нет паков в очереди.').waitFor()
    await panel.waitFor({ state: 'detached' })

    const [rejection] = await standin.log({ method: 'POST', path: `${QUEUE}/pack-5/reject` })
    expect(JSON.parse(rejection.body)).toEqual({ reason: 'Слишком тихо' })
    const kept = await (await fetch(standinUrl('/__test/moderation/pack-5'))).json()
    expect(kept).toEqual({ moderation_status: 'rejected', rejection_reason: 'Слишком тихо' })
    // Rejected, the pack is its author's to edit again.
    const { page: authorPage } = await openAs('partner', '/me/packs/pack-5')
    await authorPage.locator('[data-slot="pack-form"] #pack-title').waitFor()
    expect(await authorPage.locator('#pack-title').inputValue()).toBe('Techno Tools')
  })
})

describe('refused roles', () => {
  it.each([
    ['user', '/moderation', QUEUE],
    ['user', '/me/partnership', PARTNERSHIP],
    ['artist', '/me/partnership', PARTNERSHIP],
    ['partner', '/moderation', QUEUE],
  ] as const)('the %s opening %s lands on "/" and the page asks nothing', async (who, path, api) => {
    const { page } = await openPage(path, { tokens: await standin.signIn(USERS[who]) })
    await page.waitForURL((url) => url.pathname === '/')
    await page.waitForLoadState('networkidle')
    expect(new URL(page.url()).pathname).toBe('/')
    expect(await standin.log({ path: api })).toHaveLength(0)
  })
})
