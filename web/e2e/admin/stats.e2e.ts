// The usage statistics page in Chromium against the stand-in, as an
// administrator, on a fixed clock in a time zone ahead of UTC.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { standin, USERS, useAppBrowser } from '../support/harness'

const openPage = useAppBrowser()
const FAVORITES = '/api/v1/admin/stats/favorites'
const MARKUP = `<img src=x onerror="document.title='owned'">`

// 00:30 on the 31st in Moscow is still the 30th in UTC.
async function openStats() {
  const { page } = await openPage('/admin/stats', {
    tokens: await standin.signIn(USERS.admin),
    initScript: "localStorage.setItem('cookie_consent', 'true')",
    timezoneId: 'Europe/Moscow',
    fixedTime: new Date('2026-03-30T21:30:00Z'),
  })
  await page.getByTestId('stats-top-row').first().waitFor()
  return page
}

const favoritesQueries = async () =>
  (await standin.log({ path: FAVORITES })).map((r) => Object.fromEntries(new URLSearchParams(r.query)))

const idle = (page: Page) => page.getByTestId('stats-loading').waitFor({ state: 'detached' })

describe('usage statistics', () => {
  it('opens on the last 30 local days, loads "7d" and custom dates, and shows a refusal', async () => {
    const page = await openStats()
    expect(await favoritesQueries()).toEqual([{ from_ts: '2026-03-01', to_ts: '2026-03-31', granularity: 'day' }])
    expect(await page.getByTestId('stats-period').textContent()).toBe('3/1/2026 → 3/31/2026')
    expect(Number((await page.locator('[data-total="favorites"] .admin-stat-value').textContent())!.replace(/\D/g, ''))).toBeGreaterThan(0)

    await page.getByTestId('stats-range-7d').click()
    await expect.poll(favoritesQueries).toHaveLength(2)
    expect((await favoritesQueries())[1]).toMatchObject({ from_ts: '2026-03-24', to_ts: '2026-03-31' })
    await idle(page)

    await page.getByTestId('stats-range-custom').click()
    await page.getByTestId('stats-from').fill('2026-02-01')
    await expect.poll(favoritesQueries).toHaveLength(3)
    expect((await favoritesQueries())[2]).toMatchObject({ from_ts: '2026-02-01', to_ts: '2026-03-31' })
    await idle(page)

    // From after to: the service's 422 detail, and the last replies stay.
    await page.getByTestId('stats-to').fill('2026-01-15')
    await page.getByTestId('admin-toasts').getByRole('status').filter({ hasText: 'from_ts is after to_ts' }).waitFor()
    expect(await page.getByTestId('stats-period').textContent()).toBe('2/1/2026 → 3/31/2026')
  })

  it('a query holding markup stays text in the table and the tooltip, and the charts draw', async () => {
    const page = await openStats()
    const queries = await page.getByTestId('stats-top-query').allTextContents()
    expect(queries).toContain(MARKUP)
    expect(await page.locator('[data-page="AdminStatsPage"] img').count()).toBe(0)

    const chart = page.getByTestId('stats-top-chart')
    await chart.scrollIntoViewIfNeeded()
    const box = (await chart.boundingBox())!
    // Sweep the bars until the tooltip names the markup query, as text.
    await expect
      .poll(async () => {
        for (let y = box.y + 20; y < box.y + box.height - 24; y += 8) {
          await page.mouse.move(box.x + box.width / 2, y)
          if ((await chart.textContent())?.includes(MARKUP)) return true
        }
        return false
      })
      .toBe(true)
    expect(await page.locator('[data-page="AdminStatsPage"] img').count()).toBe(0)
    expect(await page.title()).not.toBe('owned')

    // Both canvases hold drawn pixels.
    for (const id of ['stats-trend', 'stats-top-chart']) {
      const painted = await page.getByTestId(id).locator('canvas').first().evaluate((canvas: HTMLCanvasElement) => {
        const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data
        let count = 0
        for (let i = 3; i < data.length; i += 4) if (data[i] > 0) count++
        return count
      })
      expect(painted, id).toBeGreaterThan(500)
    }
  })
})
