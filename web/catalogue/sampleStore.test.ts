import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { SampleSearchPage } from '@/core/api/types'
import { useSessionStore } from '@/core/session'
import { fakeApi, freshFakeApi } from '@/test-support/fakeApi'
import { sampleRecord } from './fixtures'
import { isSearchCancelled, SEARCH_FAILED, useSampleStore } from './sampleStore'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

const page = (ids: string[], n: number, totalPages: number, extra: Partial<SampleSearchPage> = {}): SampleSearchPage => ({
  items: ids.map((id) => sampleRecord(id)),
  page: n,
  limit: ids.length,
  total: totalPages * ids.length,
  total_pages: totalPages,
  ...extra,
})

const ids = (store: ReturnType<typeof useSampleStore>) => store.samples.map((s) => s.id)
const SEARCH = '/api/v1/samples'

beforeEach(() => {
  freshFakeApi()
  setActivePinia(createPinia())
  localStorage.clear()
})

describe('sample search races', () => {
  // Each case drives the store with answers in a chosen order and checks the list.
  it.each([
    {
      name: 'second search answered first: only its results, no error from the first',
      run: async (store: ReturnType<typeof useSampleStore>) => {
        const first = store.searchSamples({ q: 'a' }).catch((e) => e)
        const second = store.searchSamples({ q: 'ab' })
        await fakeApi.current.calls[1].ok(page(['b1'], 1, 1))
        await fakeApi.current.calls[0].ok(page(['a1'], 1, 1))
        expect(await first).toSatisfy(isSearchCancelled)
        await second
      },
      list: ['b1'],
      error: null,
    },
    {
      name: 'an old search answered late without cancelling support changes nothing',
      run: async (store: ReturnType<typeof useSampleStore>) => {
        fakeApi.current.options.abortable = false
        const first = store.searchSamples({ q: 'a' }).catch((e) => e)
        const second = store.searchSamples({ q: 'ab' })
        await fakeApi.current.calls[1].ok(page(['b1'], 1, 1))
        await second
        await fakeApi.current.calls[0].fail(500)
        expect(await first).toSatisfy(isSearchCancelled)
      },
      list: ['b1'],
      error: null,
    },
    {
      name: 'the first search is aborted, not only ignored',
      run: async (store: ReturnType<typeof useSampleStore>) => {
        const first = store.searchSamples({ q: 'a' }).catch((e) => e)
        void store.searchSamples({ q: 'ab' })
        expect(await first).toSatisfy(isSearchCancelled)
        expect(fakeApi.current.calls[0].init.signal?.aborted).toBe(true)
        await fakeApi.current.calls[1].ok(page(['b1'], 1, 1))
      },
      list: ['b1'],
      error: null,
    },
    {
      name: 'a page of the old query answered after a new search is dropped',
      run: async (store: ReturnType<typeof useSampleStore>) => {
        fakeApi.current.options.abortable = false
        const s1 = store.searchSamples({ q: 'a' })
        await fakeApi.current.calls[0].ok(page(['a1'], 1, 3))
        await s1
        void store.loadMore()
        const s2 = store.searchSamples({ q: 'b' })
        await fakeApi.current.calls[2].ok(page(['b1'], 1, 1))
        await s2
        await fakeApi.current.calls[1].ok(page(['a2'], 2, 3))
      },
      list: ['b1'],
      error: null,
    },
    {
      name: 'two loadMore calls fetch the next page once',
      run: async (store: ReturnType<typeof useSampleStore>) => {
        const s1 = store.searchSamples({ q: 'a' })
        await fakeApi.current.calls[0].ok(page(['a1'], 1, 3))
        await s1
        const m1 = store.loadMore()
        const m2 = store.loadMore()
        expect(fakeApi.current.open(SEARCH)).toHaveLength(1)
        expect(fakeApi.current.calls[1].init.params?.query).toEqual({ q: 'a', page: 2 })
        await fakeApi.current.calls[1].ok(page(['a2'], 2, 3))
        await Promise.all([m1, m2])
        void store.loadMore()
        expect(fakeApi.current.last().init.params?.query).toEqual({ q: 'a', page: 3 })
        await fakeApi.current.last().ok(page(['a3'], 3, 3))
      },
      list: ['a1', 'a2', 'a3'],
      error: null,
    },
    {
      name: 'on the last page loadMore asks for nothing',
      run: async (store: ReturnType<typeof useSampleStore>) => {
        const s1 = store.searchSamples({})
        await fakeApi.current.calls[0].ok(page(['a1'], 1, 1))
        await s1
        await store.loadMore()
        expect(fakeApi.current.calls).toHaveLength(1)
      },
      list: ['a1'],
      error: null,
    },
    {
      name: 'loadMore waits while a search loads',
      run: async (store: ReturnType<typeof useSampleStore>) => {
        const s1 = store.searchSamples({})
        await fakeApi.current.calls[0].ok(page(['a1'], 1, 2))
        await s1
        const s2 = store.searchSamples({ q: 'x' })
        await store.loadMore()
        expect(fakeApi.current.calls).toHaveLength(2)
        await fakeApi.current.calls[1].ok(page(['x1'], 1, 1))
        await s2
      },
      list: ['x1'],
      error: null,
    },
    {
      name: 'a failed search keeps the results and reports',
      run: async (store: ReturnType<typeof useSampleStore>) => {
        const s1 = store.searchSamples({})
        await fakeApi.current.calls[0].ok(page(['a1'], 1, 1))
        await s1
        const s2 = store.searchSamples({ q: 'x' })
        await fakeApi.current.calls[1].fail(500, { detail: 'boom' })
        await s2
        const s3 = store.searchSamples({ q: 'y' })
        await fakeApi.current.calls[2].drop()
        await s3
      },
      list: ['a1'],
      error: SEARCH_FAILED,
    },
    {
      name: 'a failed page changes nothing',
      run: async (store: ReturnType<typeof useSampleStore>) => {
        const s1 = store.searchSamples({})
        await fakeApi.current.calls[0].ok(page(['a1'], 1, 2))
        await s1
        const m = store.loadMore()
        await fakeApi.current.calls[1].drop()
        await m
        expect(store.page).toBe(1)
      },
      list: ['a1'],
      error: null,
    },
  ])('$name', async ({ run, list, error }) => {
    const store = useSampleStore()
    await run(store)
    expect(ids(store)).toEqual(list)
    expect(store.error).toBe(error)
    expect(store.isLoading).toBe(false)
  })

  it('takes paging and suggested tags from the answer, empty when absent', async () => {
    const store = useSampleStore()
    const tag = { id: 1, name: 'trap', category: 'genre' as const }
    const s1 = store.searchSamples({ q: 'a' })
    expect(store.isLoading).toBe(true)
    await fakeApi.current.last().ok(page(['a1', 'a2'], 1, 4, { suggested_tags: [tag] }))
    await s1
    expect([store.page, store.totalPages, store.total, store.canLoadMore]).toEqual([1, 4, 8, true])
    expect(store.suggestedTags).toEqual([tag])
    const s2 = store.searchSamples({ q: 'b' })
    await fakeApi.current.last().ok(page(['b1'], 1, 1))
    await s2
    expect(store.suggestedTags).toEqual([])
  })
})

describe('favourites', () => {
  function withCopies() {
    const store = useSampleStore()
    const session = useSessionStore()
    store.samples = [sampleRecord('s1', { is_favorite: false })]
    session.favorites = [sampleRecord('s1', { is_favorite: false })]
    session.downloads = [sampleRecord('s1', { is_favorite: false }), sampleRecord('s2')]
    return { store, session }
  }

  it('one request updates every copy the stores hold', async () => {
    const { store, session } = withCopies()
    const toggling = store.toggleFavorite('s1')
    void store.toggleFavorite('s1') // a second press while the first runs
    expect(fakeApi.current.calls.map((c) => `${c.method} ${c.init.params?.path?.sample_id}`)).toEqual(['POST s1'])
    await fakeApi.current.last().ok(undefined, 204)
    await toggling
    const flags = [store.samples, session.favorites, session.downloads].flat().filter((s) => s.id === 's1').map((s) => s.is_favorite)
    expect(flags).toEqual([true, true, true])
  })

  it.each([
    ['a failure answer', (c: ReturnType<typeof fakeApi.current.last>) => c.fail(500)],
    ['no answer', (c: ReturnType<typeof fakeApi.current.last>) => c.drop()],
  ])('%s leaves every flag as it was', async (_, answer) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { store, session } = withCopies()
    const toggling = store.toggleFavorite('s1')
    await answer(fakeApi.current.last())
    await toggling
    expect([store.samples[0].is_favorite, session.favorites[0].is_favorite]).toEqual([false, false])
  })

  it('a filled heart removes, the caller’s own copy counts and follows', async () => {
    const store = useSampleStore()
    const own = sampleRecord('p1', { is_favorite: true })
    const toggling = store.toggleFavorite('p1', own)
    expect(fakeApi.current.last().method).toBe('DELETE')
    await fakeApi.current.last().ok(undefined, 204)
    await toggling
    expect(own.is_favorite).toBe(false)
  })

  it('a sample nobody holds sends nothing', async () => {
    await useSampleStore().toggleFavorite('nope')
    expect(fakeApi.current.calls).toHaveLength(0)
  })
})

describe('single samples', () => {
  it.each([
    ['found', (c: ReturnType<typeof fakeApi.current.last>) => c.ok(sampleRecord('x')), 'x'],
    ['404', (c: ReturnType<typeof fakeApi.current.last>) => c.fail(404), null],
    ['no answer', (c: ReturnType<typeof fakeApi.current.last>) => c.drop(), null],
  ])('getSample %s', async (_, answer, id) => {
    const got = useSampleStore().getSample('x')
    expect(fakeApi.current.last().path).toBe('/api/v1/samples/{sample_id}')
    await answer(fakeApi.current.last())
    expect((await got)?.id ?? null).toBe(id)
  })

  it.each([
    ['items', (c: ReturnType<typeof fakeApi.current.last>) => c.ok({ items: [sampleRecord('y')] }), ['y']],
    ['no items', (c: ReturnType<typeof fakeApi.current.last>) => c.ok({}), []],
    ['failure', (c: ReturnType<typeof fakeApi.current.last>) => c.fail(500), []],
  ])('getSimilarSamples with %s', async (_, answer, expected) => {
    const got = useSampleStore().getSimilarSamples('x')
    expect(fakeApi.current.last().init.params?.query).toEqual({ limit: 8 })
    await answer(fakeApi.current.last())
    expect((await got).map((s) => s.id)).toEqual(expected)
  })
})

describe('browser download', () => {
  const LINK = '/api/v1/samples/{sample_id}/download'
  let saved: { name: string; href: string }[]

  beforeEach(() => {
    saved = []
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      saved.push({ name: this.download, href: this.href })
    })
    vi.stubGlobal('fetch', vi.fn(async () => new Response('RIFF', { status: 200 })))
    URL.createObjectURL = vi.fn(() => 'blob:sample')
    URL.revokeObjectURL = vi.fn()
  })
  afterEach(() => {
    vi.restoreAllMocks()
    vi.unstubAllGlobals()
  })

  const answerLink = async () => {
    expect(fakeApi.current.last().path).toBe(LINK)
    await fakeApi.current.last().ok({ download_url: 'http://127.0.0.1/file.wav' })
  }

  it('shows the disclaimer first, runs the download on acceptance, and never asks again', async () => {
    const store = useSampleStore()
    await store.requestDownload('abcdef123456', 'Kick: 1/2')
    expect([store.showDownloadDisclaimer, fakeApi.current.calls.length]).toEqual([true, 0])
    const accepting = store.acceptDownloadDisclaimer()
    expect([store.showDownloadDisclaimer, store.pendingDownload]).toEqual([false, null])
    await answerLink()
    await accepting
    expect(saved).toEqual([{ name: 'Kick 12', href: 'blob:sample' }])
    const again = store.requestDownload('abcdef123456')
    await answerLink()
    await again
    expect(saved.at(-1)?.name).toBe('sample-abcdef12')
  })

  it('downloads at once when storage cannot be read', async () => {
    vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new Error('denied')
    })
    const store = useSampleStore()
    const requesting = store.requestDownload('abcdef123456')
    expect(store.showDownloadDisclaimer).toBe(false)
    await answerLink()
    await requesting
    expect(saved).toHaveLength(1)
  })

  it('a refusal opens the gate, and the retry asks for a new link for the same sample and name', async () => {
    const store = useSampleStore()
    const first = store.downloadSample('s9', 'Pad')
    await fakeApi.current.last().fail(403, { detail: { code: 'subscription_required', channel_link: 'https://t.me/x' } })
    expect(await first).toBeNull()
    expect(store.downloadGateError).toMatchObject({ code: 'subscription_required', channel_link: 'https://t.me/x' })
    expect(store.pendingDownloadAfterGate).toEqual({ sampleId: 's9', suggestedFilename: 'Pad' })
    const retry = store.retryDownloadAfterGate()
    expect([store.downloadGateError, store.pendingDownloadAfterGate]).toEqual([null, null])
    expect(fakeApi.current.last().init.params?.path).toEqual({ sample_id: 's9' })
    await answerLink()
    await retry
    expect(saved.map((s) => s.name)).toEqual(['Pad'])
  })

  // The client hands an empty failure body over as neither data nor error.
  it.each([
    ['403 without a body', 'forbidden', (c: ReturnType<typeof fakeApi.current.last>) => c.empty(403)],
    ['403 with a text body', 'forbidden', (c: ReturnType<typeof fakeApi.current.last>) => c.fail(403, 'Forbidden')],
    ['404 with a text detail', 'unknown', (c: ReturnType<typeof fakeApi.current.last>) => c.fail(404, { detail: 'nope' })],
    ['500 without a body', null, (c: ReturnType<typeof fakeApi.current.last>) => c.empty(500)],
  ])('a link request answered %s: gate %s', async (_, code, answer) => {
    const store = useSampleStore()
    const result = store.downloadSample('s9', 'Pad')
    await answer(fakeApi.current.last())
    expect(await result).toBeNull()
    expect(store.downloadGateError?.code ?? null).toBe(code)
    expect(store.pendingDownloadAfterGate).toEqual(code ? { sampleId: 's9', suggestedFilename: 'Pad' } : null)
    expect(saved).toEqual([])
  })

  it.each([
    ['file fetch fails', async () => new Response('no', { status: 403 })],
    ['file fetch has no answer', async () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('%s: nothing is saved and null comes back', async (_, fileAnswer) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    vi.stubGlobal('fetch', vi.fn(fileAnswer))
    const store = useSampleStore()
    const result = store.downloadSample('s1')
    await answerLink()
    expect(await result).toBeNull()
    expect(saved).toEqual([])
  })
})

describe('drag prompt', () => {
  it('opens for a sample and its confirmation requests that download', async () => {
    localStorage.setItem('lirvat_download_disclaimer_accepted', 'true')
    const store = useSampleStore()
    store.showDragRequiresDownloadDialog('s3')
    expect([store.showDragRequiresDownload, store.pendingDragSampleId]).toEqual([true, 's3'])
    void store.downloadAndDrag()
    expect([store.showDragRequiresDownload, store.pendingDragSampleId]).toEqual([false, null])
    expect(fakeApi.current.last().init.params?.path).toEqual({ sample_id: 's3' })
    await fakeApi.current.last().fail(500)
  })
})
