// The application shell in Chromium against the stand-in: signed out and as an
// administrator, wide and narrow. Screenshots go to web/test-results/ui/.
import { mkdirSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { standin, USERS, useAppBrowser } from '../support/harness'

const shots = fileURLToPath(new URL('../../test-results/ui/', import.meta.url))
const WIDE = { width: 1280, height: 800 }
const NARROW = { width: 600, height: 800 }

const openPage = useAppBrowser()
beforeAll(() => mkdirSync(shots, { recursive: true }))

async function open(path: string, size: { width: number; height: number }, signedInAs?: keyof typeof USERS) {
  const tokens = signedInAs ? await standin.signIn(USERS[signedInAs]) : undefined
  const { context, page } = await openPage(path, { tokens, viewport: size })
  await page.waitForSelector('[data-slot="sidebar-wrapper"]')
  return { context, page }
}

const navTitles = (page: Page) =>
  page.locator('[data-sidebar="menu-button"]:not([data-testid="nav-user"])').allInnerTexts()

/** Lets fonts and enter transitions settle before a picture is taken. */
async function settle(page: Page) {
  await page.evaluate(() => document.fonts.ready)
  await page.waitForTimeout(400)
}

describe('shell signed out', () => {
  it('shows the public items, the sign-in button and no role chip (1280 x 800)', async () => {
    const { page } = await open('/', WIDE)
    expect((await navTitles(page)).map((t) => t.trim())).toEqual(['Главная', 'Поиск', 'Паки'])
    await expect(page.getByRole('link', { name: 'Войти' }).isVisible()).resolves.toBe(true)
    expect(await page.locator('[data-testid="role-chip"]').count()).toBe(0)
    expect(await page.locator('[data-testid="page-title"]').innerText()).toBe('Главная')
    expect(await page.locator('[data-testid="cookie-banner"]').isVisible()).toBe(true)
    expect(await page.locator('html').getAttribute('class')).toContain('dark')
    expect(await page.evaluate(() => localStorage.getItem('lirvat-color-mode'))).toBe('dark')
    await settle(page)
    await page.screenshot({ path: `${shots}shell-signed-out-1280x800.png` })
  })

  it('shows the sheet, not the sidebar, in a narrow window (600 x 800)', async () => {
    const { page } = await open('/search', NARROW)
    expect(await page.locator('[data-slot="sidebar-container"]').count()).toBe(0)
    await page.getByRole('button', { name: 'Toggle Sidebar' }).click()
    const sheet = page.locator('[data-mobile="true"]')
    await sheet.waitFor({ state: 'visible' })
    expect(await sheet.getByText('Поиск').isVisible()).toBe(true)
    await settle(page)
    await page.screenshot({ path: `${shots}shell-signed-out-600x800.png` })
    // Picking a page closes the sheet.
    await sheet.getByText('Паки').click()
    await sheet.waitFor({ state: 'detached' })
    expect(page.url()).toMatch(/\/packs$/)
  })

  it('remembers an accepted cookie banner across a reload', async () => {
    const { page } = await open('/', WIDE)
    expect(await page.evaluate(() => localStorage.getItem('cookie_consent'))).toBe('false')
    await page.getByRole('button', { name: 'Хорошо!' }).click()
    await page.locator('[data-testid="cookie-banner"]').waitFor({ state: 'detached' })
    await page.reload()
    await page.waitForSelector('[data-slot="sidebar-wrapper"]')
    await page.waitForTimeout(300)
    expect(await page.locator('[data-testid="cookie-banner"]').count()).toBe(0)
  })

  it('Ctrl+B collapses the wide sidebar and writes the cookie', async () => {
    const { context, page } = await open('/', WIDE)
    const sidebar = page.locator('[data-slot="sidebar"][data-state]')
    expect(await sidebar.getAttribute('data-state')).toBe('expanded')
    await page.keyboard.press('Control+b')
    expect(await sidebar.getAttribute('data-state')).toBe('collapsed')
    const cookies = await context.cookies()
    expect(cookies.find((c) => c.name === 'sidebar_state')?.value).toBe('false')
  })
})

describe('shell as an administrator', () => {
  it('shows the account items, the admin group and the role chip (1280 x 800)', async () => {
    const { page } = await open('/admin/packs', WIDE, 'admin')
    await page.waitForSelector('[data-testid="role-chip"]')
    expect(await page.locator('[data-testid="role-chip"]').innerText()).toBe('Администратор')
    const titles = (await navTitles(page)).map((t) => t.trim())
    expect(titles).toEqual([
      'Главная',
      'Поиск',
      'Паки',
      'Избранное',
      'Профиль',
      'Загрузить',
      'Статистика',
      'Семплы',
      'Паки',
      'Теги',
      'Пользователи',
      'Воркер',
    ])
    expect(await page.locator('[data-testid="admin-group"]').getByText('Admin').isVisible()).toBe(true)
    // Only the exact path is active: the catalogue's "Паки" is not.
    const active = await page.locator('[data-sidebar="menu-button"][data-active="true"]').allInnerTexts()
    expect(active.map((t) => t.trim())).toEqual(['Паки'])
    expect(await page.locator('[data-testid="page-title"]').innerText()).toBe('Паки')
    await page.getByRole('button', { name: 'Хорошо!' }).click()
    await settle(page)
    await page.screenshot({ path: `${shots}shell-admin-1280x800.png` })
  })

  it('opens the account menu and signs out', async () => {
    const { page } = await open('/', WIDE, 'admin')
    await page.locator('[data-testid="nav-user"]').click()
    const menu = page.getByRole('menu')
    expect(await menu.getByRole('menuitem').allInnerTexts()).toEqual(['Профиль', 'Выйти'])
    await menu.getByRole('menuitem', { name: 'Выйти' }).click()
    await page.getByRole('link', { name: 'Войти' }).waitFor()
    expect(await page.locator('[data-testid="admin-group"]').count()).toBe(0)
    expect(await page.evaluate(() => localStorage.getItem('access_token'))).toBeNull()
  })

  it('shows the sheet with the admin group in a narrow window (600 x 800)', async () => {
    const { page } = await open('/admin/stats', NARROW, 'admin')
    expect(await page.locator('[data-slot="sidebar-container"]').count()).toBe(0)
    await page.getByRole('button', { name: 'Toggle Sidebar' }).click()
    const sheet = page.locator('[data-mobile="true"]')
    await sheet.locator('[data-testid="role-chip"]').waitFor()
    expect(await sheet.locator('[data-testid="admin-group"]').isVisible()).toBe(true)
    await settle(page)
    await page.screenshot({ path: `${shots}shell-admin-600x800.png` })
  })
})

describe('download dialogs', () => {
  /** Opens a dialog the way the sample store does, through its state. */
  const openWith = (page: Page, state: Record<string, unknown>) =>
    page.evaluate((patch) => {
      const app = (document.querySelector('#app') as unknown as { __vue_app__: { config: { globalProperties: { $pinia: { _s: Map<string, object> } } } } }).__vue_app__
      Object.assign(app.config.globalProperties.$pinia._s.get('sample')!, patch)
    }, state)

  it.each([
    { width: 560, dialog: 'disclaimer-dialog', state: { showDownloadDisclaimer: true } },
    { width: 560, dialog: 'gate-dialog', state: { downloadGateError: { code: 'subscription_required', channel_link: 'https://t.me/x' } } },
    { width: 1280, dialog: 'drag-dialog', state: { showDragRequiresDownload: true } },
  ])('$dialog stays within 28 rem and the window at $width px', async ({ width, dialog, state }) => {
    const { page } = await open('/', { width, height: 800 })
    await openWith(page, state)
    const box = await page.locator(`[data-testid="${dialog}"]`).boundingBox()
    expect(box!.width).toBeLessThanOrEqual(28 * 16)
    expect(box!.x).toBeGreaterThanOrEqual(16)
  })
})
