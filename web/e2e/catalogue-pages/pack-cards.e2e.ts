// The pack catalogue in Chromium against the stand-in, signed in as a
// listener: one press on any card opens its pack, pressed as a person does,
// at the card's middle as soon as it shows, without waiting for the page to
// stand still.
import type { Page } from 'playwright-core'
import { describe, expect, it } from 'vitest'
import { standin, standinUrl, useAppBrowser, USERS } from '../support/harness'

const openPage = useAppBrowser()

const CARDS = '[data-page="packs"] [data-slot="pack-card"]'

/** The catalogue opened from the sidebar once every pack shows: how many cards. */
async function toCatalogue(page: Page): Promise<number> {
  await page.locator('[data-sidebar="menu"] a[href="/packs"]').click()
  await page.waitForFunction(
    (cards) => {
      const [shown, total] = document.querySelector('[data-slot="pack-count"]')?.textContent?.match(/\d+/g) ?? []
      return !!shown && shown === total && document.querySelectorAll(cards).length === Number(total)
    },
    CARDS,
  )
  return page.locator(CARDS).count()
}

/** One press at the middle of card `index`: whether it opened the pack the card names. */
async function pressCard(page: Page, index: number): Promise<boolean> {
  const card = page.locator(CARDS).nth(index)
  const href = await card.getAttribute('href')
  const box = (await card.boundingBox())!
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2)
  return page.waitForURL((url) => url.pathname === href, { timeout: 3000 }).then(
    () => true,
    () => false,
  )
}

describe('pack catalogue', () => {
  it('one press on each card, the first visit or a later one, opens its pack', async () => {
    // Two rows of cards, some without a cover.
    await fetch(standinUrl('/__test/catalogue/packs'), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ count: 9 }),
    })
    // Cookies accepted: the banner would lie over the lower cards.
    const { page } = await openPage('/', {
      tokens: await standin.signIn(USERS.user),
      initScript: "localStorage.setItem('cookie_consent', 'true')",
    })
    await page.waitForSelector('[data-page="home"]')
    const count = await toCatalogue(page)
    expect(count).toBe(12)
    const missed: number[] = []
    for (let index = 0; index < count; index++) {
      if (index > 0) await toCatalogue(page)
      const named = await page.locator(CARDS).nth(index).locator('p').first().textContent()
      if (!(await pressCard(page, index))) {
        missed.push(index)
        await page.locator(CARDS).nth(index).click()
      }
      await expect.poll(() => page.locator('[data-slot="pack-title"]').textContent()).toBe(named)
    }
    expect(missed).toEqual([])
  })
})
