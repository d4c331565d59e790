// The admin pages and their dialogs at 1280 by 800 in Chromium: every label
// (a select's shown value, a button, a field's label, a badge) reads whole,
// none cut short by its box.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { standin, USERS, useAppBrowser } from '../support/harness'

const openPage = useAppBrowser()
const WAIT = { timeout: 15_000 }

const PAGES = [
  { path: '/admin/upload', ready: '[data-page="AdminUploadPage"]' },
  { path: '/admin/upload?packId=pack-1', ready: '[data-step="tags"] [data-asset-item]' },
  { path: '/admin/stats', ready: '[data-page="AdminStatsPage"]' },
  { path: '/admin/samples', ready: '[data-testid="samples-shown"]' },
  { path: '/admin/packs', ready: '[data-testid="packs-shown"]' },
  { path: '/admin/tags', ready: '[data-testid="tags-pager"]' },
  { path: '/admin/users', ready: '[data-testid="users-list"] li' },
  { path: '/admin/telegram-stats', ready: '[data-page="AdminTelegramStatsPage"]' },
  { path: '/admin/worker', ready: '[data-page="AdminWorkerPage"]' },
]

/** The texts on the admin page (and its open dialog) that do not fit their box. */
function clippedLabels(page: Page) {
  return page.evaluate(() => {
    const cut: string[] = []
    for (const el of document.querySelectorAll<HTMLElement>('[data-page^="Admin"] *, [role="dialog"] *')) {
      if (![...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim())) continue
      // Texts of the service (titles, e-mails) are cut on purpose; texts for screen readers are not drawn.
      if (/(^|\s)(truncate|line-clamp-\d|sr-only)(\s|$)/.test(el.className)) continue
      if (el.getBoundingClientRect().width === 0) continue
      if (el.scrollWidth > el.clientWidth + 1) cut.push(`${el.tagName.toLowerCase()} "${el.textContent!.trim()}" ${el.scrollWidth}>${el.clientWidth}`)
    }
    return cut
  })
}

describe('admin labels at 1280 by 800', () => {
  it.each(PAGES)('$path', async ({ path, ready }) => {
    const tokens = await standin.signIn(USERS.admin)
    const { page } = await openPage(path, { tokens, viewport: { width: 1280, height: 800 } })
    await page.locator(ready).first().waitFor(WAIT)
    await page.waitForLoadState('networkidle')
    expect(await clippedLabels(page)).toEqual([])
  })

  it.each([
    { path: '/admin/packs', ready: '[data-testid="packs-shown"]', open: '[data-testid="packs-new"]' },
    { path: '/admin/packs', ready: '[data-testid="packs-shown"]', open: '[data-pack="pack-2"] [data-testid="pack-edit"]' },
    { path: '/admin/packs', ready: '[data-testid="packs-shown"]', open: '[data-testid="packs-redistribute"]' },
    { path: '/admin/samples', ready: '[data-testid="samples-shown"]', open: '[data-testid="samples-new"]' },
    { path: '/admin/tags', ready: '[data-testid="tags-pager"]', open: '[data-testid="tag-edit"]' },
  ])('$path with $open open', async ({ path, ready, open }) => {
    const tokens = await standin.signIn(USERS.admin)
    const { page } = await openPage(path, { tokens, viewport: { width: 1280, height: 800 } })
    await page.locator(ready).first().waitFor(WAIT)
    await page.locator(open).first().click()
    await page.locator('[role="dialog"]').waitFor(WAIT)
    await page.waitForLoadState('networkidle')
    expect(await clippedLabels(page)).toEqual([])
  })
})
