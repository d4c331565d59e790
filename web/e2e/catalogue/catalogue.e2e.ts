// The catalogue's filters, preview player and player bar in Chromium
// against the stand-in. The search page and rows of the app are built on
// top of these parts elsewhere; here a small page of their own wires them
// (fixture/), built once for this file with the stand-in's address.
import { mkdtempSync, readFileSync, renameSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import type { Browser, BrowserContext, Page } from 'playwright-core'
import { build, preview, type PreviewServer } from 'vite'
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { launchChromium, standin, standinUrl } from '../support/harness'

const WEB = fileURLToPath(new URL('../../', import.meta.url))
const CONFIG = join(WEB, 'vite.config.ts')
const SETTINGS = process.env.LIRVAT_SETTINGS_FILE ?? join(WEB, '../configuration/settings.json')
const SEARCH = '/api/v1/samples'

let browser: Browser
let server: PreviewServer
let outDir: string
let origin: string

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'lirvat-catalogue-e2e-'))
  const settings = { ...JSON.parse(readFileSync(SETTINGS, 'utf8')), apiBaseUrl: standinUrl() }
  await build({
    configFile: CONFIG,
    logLevel: 'warn',
    define: { __LIRVAT_SETTINGS__: JSON.stringify(settings) },
    build: { outDir, emptyOutDir: true, rollupOptions: { input: join(WEB, 'e2e/catalogue/fixture/index.html') } },
  })
  // The preview server falls back to the root index.html for every address.
  renameSync(join(outDir, 'e2e/catalogue/fixture/index.html'), join(outDir, 'index.html'))
  server = await preview({
    configFile: CONFIG,
    logLevel: 'warn',
    build: { outDir },
    preview: { host: '127.0.0.1', port: 0 },
  })
  const address = server.httpServer.address()
  origin = `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}`
  browser = await launchChromium()
})

afterAll(async () => {
  await browser?.close()
  await server?.close()
  if (outDir) rmSync(outDir, { recursive: true, force: true })
})

beforeEach(() => standin.reset())

async function open(path: string, context?: BrowserContext): Promise<{ context: BrowserContext; page: Page }> {
  const ctx = context ?? (await browser.newContext({ viewport: { width: 1280, height: 800 } }))
  const page = await ctx.newPage()
  await page.goto(origin + path)
  await page.waitForSelector('[data-slot="filters"]')
  return { context: ctx, page }
}

const searches = async () => (await standin.log({ method: 'GET', path: SEARCH })).map((e) => e.query)

/** The preview's audio element, as the page sees it. */
const audio = (page: Page) =>
  page.evaluate(() => {
    const element = document.querySelector<HTMLAudioElement>('audio[data-preview-audio]')
    return element && { src: element.src, time: element.currentTime, paused: element.paused, volume: element.volume }
  })

async function playRow(page: Page, index: number) {
  await page.locator('[data-slot="row-play"]').nth(index).click()
  await page.waitForFunction(() => {
    const element = document.querySelector<HTMLAudioElement>('audio[data-preview-audio]')
    return !!element && !element.paused && element.currentTime > 0.05
  })
}

describe('search filters', () => {
  it('typing a query fires one search and replaces the address', async () => {
    const { context, page } = await open('/search')
    await expect.poll(searches).toHaveLength(1)
    const historyLength = await page.evaluate(() => history.length)

    await page.locator('[data-slot="filter-search"] input').pressSequentially('snare', { delay: 80 })
    await page.waitForURL((url) => url.search === '?q=snare')
    await page.waitForTimeout(800)

    expect(await searches()).toEqual(['', 'q=snare'])
    expect(await page.evaluate(() => history.length)).toBe(historyLength)
    const titles = await page.locator('[data-row]').allInnerTexts()
    expect(titles.length).toBeGreaterThan(0)
    expect(titles.every((t) => /snare/i.test(t))).toBe(true)
    await context.close()
  })
})

describe('preview playback', () => {
  it('plays, keeps playing while another row is hovered, and stops on navigation', async () => {
    const { context, page } = await open('/search?sample_type=loop')
    await page.waitForSelector('[data-row]')
    await playRow(page, 0)
    const playing = await audio(page)
    expect(await page.locator('[data-slot="dock-player"]').isVisible()).toBe(true)

    await page.locator('[data-row]').nth(1).hover()
    await page.waitForTimeout(300)
    const afterHover = await audio(page)
    expect(afterHover).toMatchObject({ src: playing!.src, paused: false })
    expect(afterHover!.time).toBeGreaterThan(playing!.time)

    await page.locator('[data-slot="to-other"]').click()
    await page.waitForSelector('[data-page="other"]')
    await page.waitForSelector('[data-slot="dock-player"]', { state: 'detached' })
    const stopped = await audio(page)
    expect(stopped?.paused ?? true).toBe(true)
    await page.waitForTimeout(200)
    expect((await audio(page))?.time ?? 0).toBe(stopped?.time ?? 0)
    await context.close()
  })

  it('the volume chosen in the bar survives a reload', async () => {
    const { context, page } = await open('/search?sample_type=loop')
    await page.waitForSelector('[data-row]')
    await playRow(page, 0)
    const thumb = page.locator('[data-slot="dock-volume"] [role="slider"]')
    await thumb.focus()
    for (let i = 0; i < 10; i++) await page.keyboard.press('ArrowLeft')
    await expect.poll(() => page.evaluate(() => localStorage.getItem('dock-player-volume'))).toBe('0.9')
    expect((await audio(page))?.volume).toBeCloseTo(0.9)

    await page.reload()
    await page.waitForSelector('[data-row]')
    await playRow(page, 0)
    expect(await thumb.getAttribute('aria-valuenow')).toBe('0.9')
    expect((await audio(page))?.volume).toBeCloseTo(0.9)
    await context.close()
  })
})
