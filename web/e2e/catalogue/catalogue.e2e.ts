// The search filters, the preview player and the player bar in Chromium,
// in the built app against the stand-in.
import type { Page } from 'playwright-core'
import { describe, expect, it } from 'vitest'
import { standin, useAppBrowser } from '../support/harness'

const SEARCH = '/api/v1/samples'

const openPage = useAppBrowser()

async function open(path: string): Promise<Page> {
  const { page } = await openPage(path)
  await page.waitForSelector('[data-slot="filters"]')
  return page
}

const searches = async () => (await standin.log({ method: 'GET', path: SEARCH })).map((e) => e.query)
const rows = (page: Page) => page.locator('[data-asset-item]')

/** The preview's audio element, as the page sees it. */
const audio = (page: Page) =>
  page.evaluate(() => {
    const element = document.querySelector<HTMLAudioElement>('audio[data-preview-audio]')
    return (
      element && {
        src: element.src,
        time: element.currentTime,
        paused: element.paused,
        ended: element.ended,
        volume: element.volume,
      }
    )
  })

/** A press on the row (away from its links and buttons) toggles its preview. */
async function playRow(page: Page, index: number) {
  await rows(page).nth(index).locator('[data-slot="row-duration"]').click()
  await page.waitForFunction(() => {
    const element = document.querySelector<HTMLAudioElement>('audio[data-preview-audio]')
    return !!element && !element.paused && element.currentTime > 0.05
  })
}

describe('search filters', () => {
  it('typing a query fires one search and replaces the address', async () => {
    const page = await open('/search')
    await expect.poll(searches).toHaveLength(1)
    const historyLength = await page.evaluate(() => history.length)

    await page.locator('[data-slot="filter-search"] input').pressSequentially('snare', { delay: 80 })
    await page.waitForURL((url) => url.search === '?q=snare')
    await page.waitForTimeout(800)

    expect(await searches()).toEqual(['', 'q=snare'])
    expect(await page.evaluate(() => history.length)).toBe(historyLength)
    const titles = await page.locator('[data-asset-item] [data-slot="row-title"]').allInnerTexts()
    expect(titles.length).toBeGreaterThan(0)
    expect(titles.every((t) => /snare/i.test(t))).toBe(true)
  })

  it('the tag picker loads further pages while its end stays in view, and Escape closes it', async () => {
    const page = await open('/search')
    await expect.poll(async () => (await standin.log({ method: 'GET', path: '/api/v1/tags' })).length).toBe(1)
    // Two short pages of 30 tags: the first fits without scrolling.
    const tag = (id: number) => ({ id: 1000 + id, name: `tag ${id}`, category: 'genre' })
    const pageOf = (n: number, ids: number[]) => ({ items: ids.map(tag), page: n, limit: 24, total: 30, total_pages: 2 })
    const ids = Array.from({ length: 30 }, (_, i) => i)
    await standin.fault({ method: 'GET', path: '/api/v1/tags', status: 200, body: pageOf(1, ids.slice(0, 24)), times: 1 })
    await standin.fault({ method: 'GET', path: '/api/v1/tags', status: 200, body: pageOf(2, ids.slice(24)), times: 1 })

    await page.locator('[data-slot="filters"] button', { hasText: 'Теги' }).click()
    const shown = page.locator('[data-slot="tag-picker-list"] button')
    await expect.poll(() => shown.count()).toBe(30)
    const asked = (await standin.log({ method: 'GET', path: '/api/v1/tags' })).slice(1).map((e) => e.query)
    expect(asked).toEqual(['page=1&limit=24', 'page=2&limit=24'])

    // Keys pressed in its search field stay there, yet Escape closes the panel.
    expect(await page.evaluate(() => document.activeElement?.getAttribute('placeholder'))).toBe('Поиск тегов...')
    await page.keyboard.press('Escape')
    await page.waitForSelector('[data-slot="tag-picker-list"]', { state: 'detached' })
  })
})

describe('preview playback', () => {
  it('plays, keeps playing while another row is hovered, and stops on navigation', async () => {
    const page = await open('/search?sample_type=loop')
    await rows(page).nth(1).waitFor()
    await playRow(page, 0)
    const playing = await audio(page)
    expect(await page.locator('[data-slot="dock-player"]').isVisible()).toBe(true)

    await rows(page).nth(1).locator('[data-slot="waveform"]').hover()
    await page.waitForTimeout(300)
    // Still the same audio, playing on (or played to its end on a slow machine).
    const afterHover = await audio(page)
    expect(afterHover?.src).toBe(playing!.src)
    expect(!afterHover!.paused || afterHover!.ended).toBe(true)
    expect(afterHover!.time).toBeGreaterThan(playing!.time)

    await page.locator('a[href="/packs"]').first().click()
    await page.waitForURL((url) => url.pathname === '/packs')
    await page.waitForSelector('[data-slot="dock-player"]', { state: 'detached' })
    const stopped = await audio(page)
    expect(stopped?.paused ?? true).toBe(true)
    await page.waitForTimeout(200)
    expect((await audio(page))?.time ?? 0).toBe(stopped?.time ?? 0)
  })

  it('the volume chosen in the bar survives a reload', async () => {
    const page = await open('/search?sample_type=loop')
    await rows(page).first().waitFor()
    await playRow(page, 0)
    const thumb = page.locator('[data-slot="dock-volume"] [role="slider"]')
    await thumb.focus()
    for (let i = 0; i < 10; i++) await page.keyboard.press('ArrowLeft')
    await expect.poll(() => page.evaluate(() => localStorage.getItem('dock-player-volume'))).toBe('0.9')
    expect((await audio(page))?.volume).toBeCloseTo(0.9)

    await page.reload()
    await rows(page).first().waitFor()
    await playRow(page, 0)
    expect(await thumb.getAttribute('aria-valuenow')).toBe('0.9')
    expect((await audio(page))?.volume).toBeCloseTo(0.9)
  })
})
