// The admin lists that grow at their end, in Chromium against the stand-in:
// a next page that fails, or comes back empty while the total says there is
// more, is not asked for again and again while the end stays in view; and
// leaving a list while it loads is no failure.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { standin, standinUrl, USERS, useAppBrowser } from '../support/harness'

const openPage = useAppBrowser()
const WAIT = { timeout: 15_000 }

const LISTS = [
  { name: 'pack grid', path: '/admin/packs', api: '/api/v1/admin/sample-packs', shown: 'packs-shown', link: 'Паки', page: 'AdminPacksPage' },
  { name: 'sample list', path: '/admin/samples', api: '/api/v1/samples', shown: 'samples-shown', link: 'Семплы', page: 'AdminSamplesPage' },
]

const ANSWERS = [
  { answer: 'fails', fault: { status: 500, body: { detail: 'page two broke' } }, toasts: 2, recovers: true },
  {
    answer: 'is empty while the total says more',
    fault: { status: 200, body: { items: [], page: 2, total: 99 } },
    toasts: 0,
    recovers: false,
  },
]

const toastTexts = (page: Page) => page.locator('[data-testid="admin-toasts"] [role="status"]').allTextContents()

async function morePacks(): Promise<void> {
  await fetch(standinUrl('/__test/catalogue/packs'), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ count: 45, status: 'pending' }),
  })
}

describe('admin lists asking for their next page', () => {
  for (const list of LISTS) {
    for (const { answer, fault, toasts, recovers } of ANSWERS) {
      it(`${list.name}: a page 2 that ${answer} asks at most twice in 3 s`, async () => {
        await morePacks()
        const tokens = await standin.signIn(USERS.admin)
        const { page } = await openPage(list.path, { tokens })
        await page.getByTestId(list.shown).waitFor(WAIT)
        await standin.fault({ method: 'GET', path: list.api, query: { page: '2' }, ...fault })
        await standin.clearLog()

        // The end of the list scrolled into view and left there.
        await page.evaluate(() => {
          const scroller = document.scrollingElement!
          scroller.scrollTop = scroller.scrollHeight
          for (const el of document.querySelectorAll<HTMLElement>('*')) {
            if (el.scrollHeight > el.clientHeight + 1 && getComputedStyle(el).overflowY.match(/auto|scroll/)) {
              el.scrollTop = el.scrollHeight
            }
          }
        })
        await expect.poll(async () => (await standin.log({ method: 'GET', path: list.api })).length, WAIT).toBeGreaterThan(0)
        await page.waitForTimeout(3000)

        // Further pages count too: an empty page must not walk on to page 3, 4...
        const asked = (await standin.log({ method: 'GET', path: list.api })).filter((e) => !/(^|&)page=1(&|$)/.test(e.query))
        expect(asked.length).toBeGreaterThanOrEqual(1)
        expect(asked.length).toBeLessThanOrEqual(2)
        const shownToasts = (await toastTexts(page)).filter((t) => t.includes('page two broke'))
        expect(shownToasts.length).toBeLessThanOrEqual(toasts)
        if (!recovers) return

        // The service is back: the user scrolling at the end loads the page.
        await standin.clearFaults()
        await page.mouse.move(640, 400)
        await page.mouse.wheel(0, -200)
        await page.mouse.wheel(0, 400)
        const rowsShown = async () => Number((await page.getByTestId(list.shown).textContent())?.match(/^Показано (\d+)/)?.[1])
        await expect.poll(rowsShown, WAIT).toBeGreaterThan(20)
      })
    }
  }

  for (const list of LISTS) {
    it(`${list.name}: left while its first page loads, shows no toast on the next page`, async () => {
      const tokens = await standin.signIn(USERS.admin)
      const { page } = await openPage('/admin/tags', { tokens })
      await page.getByTestId('tags-subtitle').waitFor(WAIT)
      await standin.fault({ method: 'GET', path: list.api, delayMs: 1500, times: 1 })
      await page.locator('[data-sidebar="menu-button"]', { hasText: list.link }).last().click()
      // On screen, its first page asked for and not answered yet.
      await page.locator(`[data-page="${list.page}"]`).waitFor(WAIT)
      await page.getByRole('link', { name: 'Пользователи' }).click()
      await page.getByTestId('users-subtitle').waitFor(WAIT)
      await page.waitForTimeout(2000)
      expect(await toastTexts(page)).toEqual([])
    })
  }
})
