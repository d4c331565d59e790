import { effectScope, nextTick } from 'vue'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { SamplePackRecord } from '@/core/api/types'
import { fakeApi, freshFakeApi } from '@/test-support/fakeApi'
import { moderationLabel, resumeLink, useMyPacks } from './myPacks'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

const pack = (id: string, moderation_status?: string) => ({ id, title: id, moderation_status }) as SamplePackRecord
const page = (items: SamplePackRecord[]) => ({ items, total: items.length, page: 1, limit: 50, total_pages: 1 })

let scope: ReturnType<typeof effectScope>
beforeEach(() => {
  freshFakeApi()
  scope = effectScope()
})
afterEach(() => {
  scope.stop()
  vi.useRealTimers()
})

describe('status of a card', () => {
  it.each([
    ['draft', 'Черновик', true],
    ['pending', 'На модерации', false],
    ['approved', 'Одобрен', false],
    ['rejected', 'Отклонён', false],
    [undefined, 'Черновик', false],
    [null, 'Черновик', false],
  ])('%s reads %s, resumable: %s', (status, label, resumable) => {
    expect(moderationLabel(status)).toBe(label)
    expect(resumeLink(pack('p 1', status as string)) !== null).toBe(resumable)
  })

  it('resumes a draft in the wizard by its id', () => {
    expect(resumeLink(pack('p/1', 'draft'))).toBe('/me/packs/upload?packId=p%2F1')
  })
})

describe('loading the list', () => {
  it('loads 300 ms after the last key, with the query as typed and none when empty', async () => {
    vi.useFakeTimers()
    const list = scope.run(useMyPacks)!
    void list.load()
    expect(fakeApi.current.last().init.params?.query).toEqual({ page: 1, limit: 50 })
    await fakeApi.current.last().ok(page([]))

    for (const typed of ['d', 'da', 'dar']) {
      list.query.value = typed
      await nextTick()
      vi.advanceTimersByTime(200)
    }
    expect(fakeApi.current.open()).toHaveLength(0)
    vi.advanceTimersByTime(100)
    expect(fakeApi.current.open().map((c) => c.init.params?.query)).toEqual([{ page: 1, limit: 50, q: 'dar' }])
    await fakeApi.current.last().ok(page([]))

    list.query.value = ''
    await nextTick()
    vi.advanceTimersByTime(300)
    expect(fakeApi.current.last().init.params?.query).toEqual({ page: 1, limit: 50 })
  })

  it('shows only the newest load; a late reply for an older query is dropped', async () => {
    const list = scope.run(useMyPacks)!
    void list.load()
    const older = fakeApi.current.last()
    list.query.value = 'x'
    void list.load()
    const newer = fakeApi.current.last()
    await newer.ok(page([pack('new')]))
    expect(list.loading.value).toBe(false)
    await older.ok(page([pack('old1'), pack('old2')]))
    expect(list.packs.value.map((p) => p.id)).toEqual(['new'])
    expect(list.total.value).toBe(1)
  })

  it.each([
    ['a refusal', (c: ReturnType<typeof fakeApi.current.last>) => c.fail(500, { detail: 'x' })],
    ['no answer', (c: ReturnType<typeof fakeApi.current.last>) => c.drop()],
  ])('keeps the list after %s and clears the flag', async (_, answer) => {
    const list = scope.run(useMyPacks)!
    void list.load()
    await fakeApi.current.last().ok(page([pack('a')]))
    void list.load()
    expect(list.loading.value).toBe(true)
    await answer(fakeApi.current.last())
    expect(list.loading.value).toBe(false)
    expect(list.packs.value.map((p) => p.id)).toEqual(['a'])
  })
})
