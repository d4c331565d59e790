// The catalogue pages in Chromium against the stand-in: search and paging,
// arrow-key playback, the two list layouts, a missing pack, and the
// whole-pack download in a desktop window (also after one of its samples).
import type { Page } from 'playwright-core'
import { describe, expect, it } from 'vitest'
import { hostCalls, recordingDesktop, storedQueue } from '../support/desktop'
import { standin, standinUrl, useAppBrowser, USERS } from '../support/harness'

const openPage = useAppBrowser()

/** Adds an approved pack of `count` samples titled "<title> <n>". */
async function bulkPack(count: number, title: string): Promise<{ id: string; sample_ids: string[] }> {
  const response = await fetch(standinUrl('/__test/catalogue/pack'), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ count, title }),
  })
  return response.json()
}

async function open(path: string, width = 1280, initScript?: string): Promise<Page> {
  return (await openPage(path, { initScript, viewport: { width, height: 800 } })).page
}

/** The list's rows in the page now, as [position in the list, sample id]. */
const placedRows = (page: Page) =>
  page.$$eval('[data-layout="table"] [data-asset-item]', (rows) =>
    rows.map((r) => [Number(r.getAttribute('aria-rowindex')) - 2, r.getAttribute('data-asset-item')!] as const),
  )

const listLength = (page: Page) =>
  page.evaluate(() => Number(document.querySelector('[data-layout="table"]')?.getAttribute('aria-rowcount') ?? 1) - 1)

/** Scrolls the page's scroll area to `top` and waits for the rows to follow. */
async function scrollPageTo(page: Page, top: number) {
  await page.evaluate((y) => document.querySelector('[data-testid="page-scroll"] [data-overlayscrollbars-viewport]')!.scrollTo(0, y), top)
  await page.waitForTimeout(250)
}

const playingSrc = (page: Page) =>
  page.evaluate(() => {
    const audio = document.querySelector<HTMLAudioElement>('audio[data-preview-audio]')
    return audio && !audio.paused ? audio.src : null
  })

describe('search page', () => {
  it('scrolls through three pages without repeating a row, keeping only rows near the view in the page', async () => {
    await bulkPack(70, 'Bulk')
    const page = await open('/search?q=Bulk')
    await page.waitForSelector('[data-layout="table"] [data-asset-item]')
    expect(await listLength(page)).toBe(20)
    for (const shown of [40, 60]) {
      await page.locator('[data-slot="list-end"]').scrollIntoViewIfNeeded()
      await page.waitForFunction((n) => Number(document.querySelector('[data-layout="table"]')?.getAttribute('aria-rowcount')) - 1 >= n, shown)
    }
    expect(await listLength(page)).toBe(60)
    // Walk the list from the top: every position shows one sample, never another one.
    const seen = new Map<number, string>()
    let mostPlaced = 0
    for (let top = 0; seen.size < 60 && top < 10_000; top += 400) {
      await scrollPageTo(page, top)
      const placed = await placedRows(page)
      mostPlaced = Math.max(mostPlaced, placed.length)
      for (const [at, id] of placed) {
        expect(seen.get(at) ?? id).toBe(id)
        seen.set(at, id)
      }
    }
    expect([...seen.keys()].sort((a, b) => a - b)).toEqual([...Array(60).keys()])
    expect(new Set(seen.values()).size).toBe(60)
    expect(mostPlaced).toBeLessThan(40)
    const pages = (await standin.log({ method: 'GET', path: '/api/v1/samples' })).map((e) => new URLSearchParams(e.query).get('page'))
    expect(pages.slice(0, 3)).toEqual([null, '2', '3'])
    expect(new URL(page.url()).search).toBe('?q=Bulk')
  })

  it('a preview keeps playing while its row is scrolled out of the page, and the keys and bar still reach it', async () => {
    const { sample_ids } = await bulkPack(40, 'Far')
    const page = await open('/search?q=Far')
    await page.waitForSelector('[data-asset-item]')
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur())
    await page.keyboard.press('ArrowDown')
    await page.waitForFunction(() => !document.querySelector<HTMLAudioElement>('audio[data-preview-audio]')?.paused)
    await page.evaluate(() => (document.querySelector<HTMLAudioElement>('audio[data-preview-audio]')!.loop = true))
    const first = await playingSrc(page)
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur())
    await scrollPageTo(page, 2600)
    expect(await page.$(`[data-asset-item="${sample_ids[0]}"]`)).toBeNull()
    expect(await playingSrc(page)).toBe(first)
    // The bar pauses the sample whose row is gone.
    await page.click('[data-slot="dock-play"]')
    await page.waitForFunction(() => document.querySelector<HTMLAudioElement>('audio[data-preview-audio]')?.paused !== false)
    // ArrowDown plays the next sample and brings its row back into view, focused.
    await page.keyboard.press('ArrowDown')
    await page.waitForFunction((src) => {
      const audio = document.querySelector<HTMLAudioElement>('audio[data-preview-audio]')
      return !!audio && !audio.paused && audio.src !== src
    }, first)
    await page.waitForFunction((id) => document.activeElement?.getAttribute('data-asset-item') === id, sample_ids[1])
    expect(await page.textContent('[data-slot="dock-title"]')).toBe('Far 2')
  })

  it('ArrowDown plays the first row, then the next, and focuses it', async () => {
    const { sample_ids } = await bulkPack(5, 'Arrows')
    const page = await open('/search?q=Arrows')
    await page.waitForSelector('[data-asset-item]')
    // The search box takes the focus on open; arrows there move its caret.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur())
    await page.keyboard.press('ArrowDown')
    await page.waitForFunction(() => !!document.querySelector('audio[data-preview-audio]') && !document.querySelector<HTMLAudioElement>('audio[data-preview-audio]')!.paused)
    const first = await playingSrc(page)
    await page.keyboard.press('ArrowDown')
    await page.waitForFunction((src) => {
      const audio = document.querySelector<HTMLAudioElement>('audio[data-preview-audio]')
      return !!audio && !audio.paused && audio.src !== src
    }, first)
    expect(await page.evaluate(() => document.activeElement?.getAttribute('data-asset-item'))).toBe(sample_ids[1])
    expect(await page.textContent('[data-slot="dock-title"]')).toBe('Arrows 2')
  })

  it.each([
    [639, 'cards'],
    [640, 'table'],
  ])('at %i px wide the rows are %s', async (width, layout) => {
    await bulkPack(3, 'Layout')
    const page = await open('/search?q=Layout', width)
    await page.waitForSelector('[data-asset-item]')
    expect(await page.$$eval('[data-layout]', (els) => els.map((e) => e.getAttribute('data-layout')))).toEqual([layout])
  })
})

describe('floating search bar', () => {
  it('shows once the filters scroll away and searches only on Enter', async () => {
    await bulkPack(40, 'Floaty')
    const page = await open('/search?q=Floaty')
    await page.waitForSelector('[data-asset-item]')
    expect(await page.$('[data-slot="floating-search"]')).toBeNull()
    await scrollPageTo(page, 600)
    const bar = page.locator('[data-slot="floating-search"]')
    await bar.waitFor()
    await standin.clearLog()
    const field = bar.locator('input')
    await field.fill('Floaty 3')
    await page.waitForTimeout(1000)
    expect(await standin.log({ method: 'GET', path: '/api/v1/samples' })).toHaveLength(0)
    await field.press('Enter')
    await page.waitForFunction(() => new URL(location.href).searchParams.get('q') === 'Floaty 3')
    const searched = (await standin.log({ method: 'GET', path: '/api/v1/samples' })).map((e) => new URLSearchParams(e.query).get('q'))
    expect(searched).toEqual(['Floaty 3'])
  })
})

describe('floating search bar and the keys', () => {
  it('appearing while a preview plays, it leaves Space to the player until clicked; arrows on the volume move only the volume', async () => {
    await bulkPack(40, 'Keys')
    const page = await open('/search?q=Keys')
    await page.waitForSelector('[data-asset-item]')
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur())
    await page.keyboard.press('ArrowDown')
    await page.waitForFunction(() => document.querySelector<HTMLAudioElement>('audio[data-preview-audio]')?.paused === false)
    await page.evaluate(() => (document.querySelector<HTMLAudioElement>('audio[data-preview-audio]')!.loop = true))
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur())
    await scrollPageTo(page, 600)
    const bar = page.locator('[data-slot="floating-search"]')
    await bar.waitFor()
    expect(await page.evaluate(() => document.activeElement?.tagName)).not.toBe('INPUT')
    await page.keyboard.press(' ')
    await page.waitForFunction(() => document.querySelector<HTMLAudioElement>('audio[data-preview-audio]')?.paused === true)
    expect(await bar.locator('input').inputValue()).toBe('Keys')

    const title = await page.textContent('[data-slot="dock-title"]')
    await page.focus('[data-slot="dock-volume"] [role="slider"]')
    await page.keyboard.press('ArrowDown')
    await page.waitForFunction(() => Number(localStorage.getItem('dock-player-volume')) < 1)
    expect(await page.textContent('[data-slot="dock-title"]')).toBe(title)

    await bar.locator('input').click()
    await page.keyboard.press('End')
    await page.keyboard.type(' 1')
    expect(await bar.locator('input').inputValue()).toBe('Keys 1')
  })
})

describe('list paging', () => {
  // Long enough to see a list that keeps asking.
  const WATCH_MS = 3000
  const FAVOURITES = '/api/v1/users/me/favorites'

  /** Signs the user in and makes these samples their favourites. */
  async function favourite(ids: string[]) {
    const tokens = await standin.signIn(USERS.user)
    for (const id of ids) {
      await fetch(standinUrl(`/api/v1/samples/${id}/favorite`), {
        method: 'POST',
        headers: { Authorization: `Bearer ${tokens.access_token}` },
      })
    }
    return tokens
  }

  const pagesAsked = async (path: string) =>
    (await standin.log({ method: 'GET', path })).map((e) => new URLSearchParams(e.query).get('page') ?? '1')

  it('favourites with two rows ask for nothing more', async () => {
    const tokens = await favourite(['smp-01', 'smp-02'])
    const { page } = await openPage('/favourites', { tokens })
    await page.waitForSelector('[data-asset-item]')
    await page.waitForTimeout(WATCH_MS)
    expect(await page.locator('[data-asset-item]').count()).toBe(2)
    expect(await pagesAsked(FAVOURITES)).toEqual(['1'])
  })

  it.each([
    {
      list: 'favourites',
      path: FAVOURITES,
      open: async () => openPage('/favourites', { tokens: await favourite((await bulkPack(25, 'Fav')).sample_ids) }),
    },
    {
      list: 'search results',
      path: '/api/v1/samples',
      open: async () => (await bulkPack(70, 'Bulk'), openPage('/search?q=Bulk')),
    },
  ])('a failing page 2 of $list is asked for at most twice', async ({ path, open }) => {
    const { page } = await open()
    await page.waitForSelector('[data-asset-item]')
    await standin.fault({ method: 'GET', path, status: 500, body: { detail: 'boom' } })
    await page.locator('[data-slot="list-end"]').scrollIntoViewIfNeeded()
    await expect.poll(() => pagesAsked(path)).toContain('2')
    await page.waitForTimeout(WATCH_MS)
    const second = (await pagesAsked(path)).filter((p) => p === '2')
    expect(second.length).toBeLessThanOrEqual(2)
  })

  it('a failing page 2 of the pack catalogue is asked for at most twice', async () => {
    const PACKS = '/api/v1/sample-packs'
    for (let i = 0; i < 25; i++) await bulkPack(1, `Grid ${i}`)
    const page = await open('/packs')
    await page.waitForSelector('[data-slot="pack-grid"]')
    await standin.fault({ method: 'GET', path: PACKS, status: 500, body: { detail: 'boom' } })
    await page.getByText('Прокрутите вниз, чтобы загрузить ещё').scrollIntoViewIfNeeded()
    await expect.poll(() => pagesAsked(PACKS)).toContain('2')
    await page.waitForTimeout(WATCH_MS)
    const second = (await pagesAsked(PACKS)).filter((p) => p === '2')
    expect(second.length).toBeLessThanOrEqual(2)
  })
})

describe('home page', () => {
  it('Enter with only spaces opens the search without a query', async () => {
    const page = await open('/')
    const field = page.locator('[data-page="home"] input')
    await field.fill('   ')
    await field.press('Enter')
    await page.waitForURL((url) => url.pathname === '/search')
    expect(new URL(page.url()).search).toBe('')
  })
})

describe('pack page', () => {
  it('a missing pack opened after another shows "Пак не найден"', async () => {
    const page = await open('/sample-pack/pack-1')
    await page.waitForSelector('[data-slot="pack-title"]')
    await page.evaluate(() => {
      history.pushState({}, '', '/sample-pack/no-such-pack')
      dispatchEvent(new PopStateEvent('popstate'))
    })
    await page.waitForSelector('text=Пак не найден')
    expect(await page.$('[data-slot="pack-title"]')).toBeNull()
  })

  it('in a desktop window queues every sample of a 120-sample pack', async () => {
    const { id, sample_ids } = await bulkPack(120, 'Whole')
    // A desktop bridge that saves nothing: enough for the queue to run.
    const desktop = `window.__DESKTOP_IPC__ = { invoke: async (name, args) => {
      if (name === 'pickFolder') return '/tmp/lirvat-e2e'
      if (name === 'download_file') return args.destFolder + '/' + args.filename
      return null
    } }`
    const page = await open(`/sample-pack/${id}`, 1280, desktop)
    const button = page.locator('[data-slot="pack-download"]')
    await button.waitFor()
    expect(await button.textContent()).toContain('Скачать весь пак')
    await standin.clearLog()
    await button.click()
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('lirvat_download_queue') ?? '[]').length === 120)
    const queue: Array<{ sampleId: string; filename: string; packId: string }> = await page.evaluate(() =>
      JSON.parse(localStorage.getItem('lirvat_download_queue')!),
    )
    expect(new Set(queue.map((item) => item.sampleId))).toEqual(new Set(sample_ids))
    expect(queue.every((item) => item.packId === id)).toBe(true)
    // Each file keeps the format it is stored in.
    const stored = await (await fetch(standinUrl(`/api/v1/samples?pack_id=${id}&limit=200`))).json()
    const extension = new Map<string, string>(stored.items.map((s: { id: string; file_path: string }) => [s.id, s.file_path.split('.').pop()]))
    expect(queue.map((item) => item.filename)).toEqual(queue.map((item) => `Whole ${Number(item.sampleId.slice(-5))}.${extension.get(item.sampleId)}`))
    const pageRequests = (await standin.log({ method: 'GET', path: '/api/v1/samples' }))
      .map((e) => new URLSearchParams(e.query))
      .filter((q) => q.get('pack_id') === id && q.get('limit') === '50')
      .map((q) => q.get('page'))
    expect(pageRequests).toEqual(['1', '2', '3'])
    await page.waitForFunction(() => document.querySelector('[data-slot="pack-download"]')?.textContent?.includes('Загружено'), null, {
      timeout: 30_000,
    })
  })

  it('in a desktop window fetches only the samples not downloaded yet, and reads "Загружено" once all are', async () => {
    const { id, sample_ids } = await bulkPack(4, 'Rest')
    const tokens = await standin.signIn(USERS.user)
    const { page } = await openPage(`/sample-pack/${id}`, { tokens, initScript: recordingDesktop() })
    const button = page.locator('[data-slot="pack-download"]')
    const buttonState = async () => [(await button.textContent())?.trim(), await button.isDisabled()]
    await page.waitForSelector('[data-layout="table"] [data-asset-item]')

    await page.locator(`[data-asset-item="${sample_ids[0]}"] [data-slot="row-download"]`).click()
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('lirvat_download_queue') ?? '[]')[0]?.status === 'done')
    // One sample of four is not the pack.
    expect(await buttonState()).toEqual(['Скачать весь пак', false])

    await button.click()
    await page.waitForFunction(() => document.querySelector('[data-slot="pack-download"]')?.textContent?.includes('Загружено'))
    expect(await buttonState()).toEqual(['Загружено', true])
    // The first sample is not fetched again: one item and one save per sample.
    const queue = await storedQueue(page)
    expect(queue.map((item) => item.sampleId).sort()).toEqual([...sample_ids].sort())
    expect(queue.every((item) => item.status === 'done')).toBe(true)
    expect(await hostCalls(page, 'download_file')).toHaveLength(4)

    // Leaving and coming back keeps it.
    await page.locator('a[href="/packs"]').first().click()
    await page.locator('[data-slot="pack-card"]', { hasText: 'Rest' }).first().click()
    await page.waitForFunction(() => document.querySelector('[data-slot="pack-download"]')?.textContent?.includes('Загружено'))
  })
})
