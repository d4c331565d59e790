// A list whose next page is refused once does not stay short: while its end
// stays in view it asks again by itself after a pause, with no scroll or
// key from the user; in Chromium against the stand-in.
import { describe, expect, it } from 'vitest'
import { standin, standinUrl, useAppBrowser, type LoggedRequest } from '../support/harness'

const openPage = useAppBrowser()
const WAIT = { timeout: 15_000 }

async function post(path: string, body: unknown): Promise<void> {
  const response = await fetch(standinUrl(path), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  })
  if (!response.ok) throw new Error(`${path}: ${response.status}`)
}

const pageTwo = async (path: string): Promise<LoggedRequest[]> =>
  (await standin.log({ method: 'GET', path })).filter((e) => /(^|&)page=2(&|$)/.test(e.query))

/** Page 2 was asked for twice: refused, then answered, one pause apart. */
async function expectAskedAgainAfterPause(path: string): Promise<void> {
  const asked = await pageTwo(path)
  expect(asked.map((e) => e.status)).toEqual([503, 200])
  expect(asked[1].at - asked[0].at).toBeGreaterThanOrEqual(1900)
}

const REFUSED = { status: 503, body: { detail: 'busy' }, times: 1 }

describe('a refused next page is asked again by itself', () => {
  it('the pack grid, scrolled to its end once, reaches its next page', async () => {
    await post('/__test/catalogue/packs', { count: 60, status: 'approved' })
    await standin.fault({ method: 'GET', path: '/api/v1/sample-packs', query: { page: '2' }, ...REFUSED })
    const { page } = await openPage('/packs')
    const count = page.locator('[data-slot="pack-count"]')
    const shown = async () => Number((await count.textContent())?.trim().match(/^(\d+) из/)?.[1])
    await expect.poll(shown, WAIT).toBe(24)

    // The end of the grid scrolled into view once, in whichever box scrolls.
    await page.evaluate(() => {
      for (const el of [document.scrollingElement!, ...document.querySelectorAll<HTMLElement>('*')]) {
        if (el.scrollHeight > el.clientHeight + 1) el.scrollTop = el.scrollHeight
      }
    })
    await expect.poll(async () => (await pageTwo('/api/v1/sample-packs')).length, WAIT).toBe(1)
    // No scroll, wheel or key from here on.
    await expect.poll(shown, WAIT).toBe(48)
    await expectAskedAgainAfterPause('/api/v1/sample-packs')
  })

  it('the tag picker keeps its total after a refused page and goes on loading', async () => {
    await post('/__test/tags', { count: 200 })
    await standin.fault({ method: 'GET', path: '/api/v1/tags', query: { page: '2' }, ...REFUSED })
    const { page } = await openPage('/search')
    await page.waitForSelector('[data-slot="filters"]')
    await page.locator('[data-slot="filters"] button', { hasText: 'Теги' }).click()
    const shown = page.locator('[data-slot="tag-picker-list"] button')
    await expect.poll(() => shown.count(), WAIT).toBe(24)
    await page.locator('[data-slot="tag-picker-list"]').evaluate((list) => (list.scrollTop = list.scrollHeight))
    await expect.poll(async () => (await pageTwo('/api/v1/tags')).length, WAIT).toBe(1)
    expect(await shown.count()).toBe(24)
    // No scroll, wheel or key from here on.
    await expect.poll(() => shown.count(), WAIT).toBeGreaterThanOrEqual(48)
    await expectAskedAgainAfterPause('/api/v1/tags')
  })
})
