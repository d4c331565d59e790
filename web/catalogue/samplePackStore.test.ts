import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { SamplePackRecord } from '@/core/api/types'
import { fakeApi, freshFakeApi } from '@/test-support/fakeApi'
import { PACK_FAILED, PACKS_FAILED, useSamplePackStore } from './samplePackStore'
import { TAGS_FAILED, useTagStore } from './tagStore'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

const pack = (id: string): SamplePackRecord => ({ id, title: id, moderation_status: 'approved', created_at: '' })
const reply = (ids: string[], page: number, total: number) => ({ items: ids.map(pack), page, total })
const ids = (store: ReturnType<typeof useSamplePackStore>) => store.packs.map((p) => p.id)

beforeEach(() => {
  freshFakeApi()
  setActivePinia(createPinia())
})

describe('pack catalogue', () => {
  it('pages: the search replaces, further pages append with the remembered text', async () => {
    const store = useSamplePackStore()
    const searching = store.searchPacks({ q: 'lo' })
    expect(fakeApi.current.last().init.params?.query).toEqual({ q: 'lo', page: 1, limit: 24 })
    await fakeApi.current.last().ok(reply(['a', 'b'], 1, 3))
    await searching
    expect(store.canLoadMore).toBe(true)
    const more = store.loadMore()
    expect(store.canLoadMore).toBe(false)
    void store.loadMore()
    expect(fakeApi.current.open()).toHaveLength(1)
    expect(fakeApi.current.last().init.params?.query).toEqual({ q: 'lo', page: 2, limit: 24 })
    await fakeApi.current.last().ok(reply(['c'], 2, 3))
    await more
    expect(ids(store)).toEqual(['a', 'b', 'c'])
    expect(store.canLoadMore).toBe(false)
  })

  it('an earlier search answered last does not replace the later one', async () => {
    const store = useSamplePackStore()
    const first = store.searchPacks({ q: 'l' })
    const second = store.searchPacks({ q: 'lo' })
    await fakeApi.current.calls[1].ok(reply(['lo'], 1, 1))
    await fakeApi.current.calls[0].ok(reply(['l1', 'l2'], 1, 2))
    await Promise.all([first, second])
    expect([ids(store), store.total, store.isLoading]).toEqual([['lo'], 1, false])
  })

  it('a failed search keeps the packs and reports; a failed page changes nothing', async () => {
    const store = useSamplePackStore()
    const ok = store.searchPacks()
    await fakeApi.current.last().ok(reply(['a'], 1, 2))
    await ok
    const more = store.loadMore()
    await fakeApi.current.last().drop()
    await more
    expect([ids(store), store.error]).toEqual([['a'], null])
    const failing = store.searchPacks({ q: 'x' })
    await fakeApi.current.last().fail(500)
    await failing
    expect([ids(store), store.error]).toEqual([['a'], PACKS_FAILED])
  })

  it('a missing pack after another one clears it; an earlier load answered late is ignored', async () => {
    const store = useSamplePackStore()
    const first = store.getPackById('pack-1')
    await fakeApi.current.last().ok(pack('pack-1'))
    expect((await first)?.id).toBe('pack-1')
    const missing = store.getPackById('nope')
    await fakeApi.current.last().fail(404, { detail: 'Пак не найден' })
    expect(await missing).toBeNull()
    expect([store.currentPack, store.error]).toEqual([null, PACK_FAILED])

    const slow = store.getPackById('pack-2')
    const fast = store.getPackById('pack-3')
    await fakeApi.current.calls[3].ok(pack('pack-3'))
    await fakeApi.current.calls[2].ok(pack('pack-2'))
    await Promise.all([slow, fast])
    expect(store.currentPack?.id).toBe('pack-3')
  })
})

describe('tag store', () => {
  it.each([
    ['a page', (c: ReturnType<typeof fakeApi.current.last>) => c.ok({ items: [{ id: 1, name: 'trap', category: 'genre' }] }), 1, null],
    ['a failure', (c: ReturnType<typeof fakeApi.current.last>) => c.fail(500), 0, TAGS_FAILED],
    ['no answer', (c: ReturnType<typeof fakeApi.current.last>) => c.drop(), 0, TAGS_FAILED],
  ])('loads the first 100 tags: %s', async (_, answer, count, error) => {
    const store = useTagStore()
    const loading = store.fetchAllTags()
    expect([store.isLoading, fakeApi.current.last().init.params?.query]).toEqual([true, { limit: 100 }])
    await answer(fakeApi.current.last())
    await loading
    expect([store.allTags.length, store.error, store.isLoading]).toEqual([count, error, false])
  })
})
