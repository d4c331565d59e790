import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createFakeApi } from '@/test-support/fakeApi'
import type { PagedList } from '@/core/api/types'
import { useAdminPagedList } from './pagedList'
import { useAdminToast } from './toast'

const { toasts } = useAdminToast()

beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  vi.runAllTimers()
  vi.useRealTimers()
})

function listOverFake() {
  const api = createFakeApi()
  const list = useAdminPagedList<{ id: number }>({
    fetch: (page, signal) => api.client.GET<PagedList<{ id: number }>>('/list', { params: { query: { page } }, signal }),
  })
  return { api, list }
}

describe('admin paged list', () => {
  it.each([
    ['leaving the page', (list: ReturnType<typeof listOverFake>['list']) => list.dispose()],
    ['a new search', (list: ReturnType<typeof listOverFake>['list']) => void list.reset()],
  ])('a load cancelled by %s shows no toast', async (_, cancel) => {
    const { api, list } = listOverFake()
    const first = list.reset()
    await api.calls[0].ok({ items: [{ id: 1 }], page: 1, total: 40 })
    await first
    const more = list.loadMore()
    const before = toasts.value.length
    cancel(list)
    await more
    expect(api.calls[1].settled).toBe(true)
    expect(toasts.value).toHaveLength(before)
  })

  it('a failed page still shows its toast', async () => {
    const { api, list } = listOverFake()
    const first = list.reset()
    await api.calls[0].fail(500, { detail: 'сломалось' })
    await first
    expect(toasts.value.at(-1)).toMatchObject({ message: 'сломалось', type: 'err' })
  })
})
