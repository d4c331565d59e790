// The role areas reached by clicks inside a desktop window (a stand-in
// bridge), signed in as each role against the stand-in: each role sees the
// items of the areas that admit it and no other, and every item lands on its
// page. In a browser the navigation has none of them.
import type { Page } from 'playwright-core'
import { describe, expect, it } from 'vitest'
import { type Role, standin, USERS, useAppBrowser } from '../support/harness'

const DESKTOP = `window.__DESKTOP_IPC__ = { invoke: async () => null };`

interface Area {
  title: string
  path: string
  page: string
  group: 'main' | 'admin'
}

const MY_PACKS: Area = { title: 'Мои паки', path: '/me/packs', page: 'my-packs', group: 'main' }
const PARTNERSHIP: Area = { title: 'Партнёрство', path: '/me/partnership', page: 'partnership', group: 'main' }
const MODERATION: Area = { title: 'Модерация', path: '/moderation', page: 'moderation', group: 'main' }
const TELEGRAM: Area = { title: 'Telegram-сводка', path: '/admin/telegram-stats', page: 'AdminTelegramStatsPage', group: 'admin' }
const AREAS = [MY_PACKS, PARTNERSHIP, MODERATION, TELEGRAM]

const openPage = useAppBrowser()

async function openAs(role: Role, desktop: boolean): Promise<Page> {
  const tokens = await standin.signIn(USERS[role])
  const { page } = await openPage('/', { tokens, initScript: desktop ? DESKTOP : undefined })
  // Role items wait for the profile: the chip shows once it is loaded.
  await page.waitForSelector('[data-testid="role-chip"]')
  return page
}

const navTitles = async (page: Page) =>
  (await page.locator('[data-sidebar="menu-button"]:not([data-testid="nav-user"])').allInnerTexts()).map((t) => t.trim())

function navItem(page: Page, area: Area) {
  const group = area.group === 'admin' ? page.locator('[data-testid="admin-group"]') : page.locator('[data-sidebar="group"]').first()
  return group.locator('[data-sidebar="menu-button"]', { hasText: area.title })
}

describe('role areas in the desktop window', () => {
  it.each([
    { role: 'user', shown: [] },
    { role: 'artist', shown: [MY_PACKS] },
    { role: 'moderator', shown: [MODERATION] },
    { role: 'partner', shown: [MY_PACKS, PARTNERSHIP] },
    { role: 'admin', shown: AREAS },
  ] as Array<{ role: Role; shown: Area[] }>)('$role sees its areas and reaches each by a click', async ({ role, shown }) => {
    const page = await openAs(role, true)
    const titles = await navTitles(page)
    for (const area of AREAS) expect(titles.includes(area.title), area.title).toBe(shown.includes(area))
    // The main items come right after "Загрузки", in the table's order.
    const main = shown.filter((area) => area.group === 'main').map((area) => area.title)
    expect(titles.slice(titles.indexOf('Загрузки') + 1, titles.indexOf('Загрузки') + 1 + main.length)).toEqual(main)

    for (const area of shown) {
      await navItem(page, area).click()
      await page.waitForSelector(`[data-page="${area.page}"]`)
      expect(new URL(page.url()).pathname).toBe(area.path)
      expect(await page.locator('[data-testid="page-title"]').innerText()).toBe(area.title)
      expect(await navItem(page, area).getAttribute('data-active')).toBe('true')
    }
  })

  it('keeps the browser navigation without them, for an administrator too', async () => {
    const page = await openAs('admin', false)
    const titles = await navTitles(page)
    for (const area of AREAS) expect(titles).not.toContain(area.title)
    expect(titles).not.toContain('Загрузки')
  })
})
