// An admin list that grows page by page: the first page replaces it, further
// pages are appended. A new load aborts the one under way, so a late reply
// never fills the list of a newer search; leaving the page aborts it too,
// and a cancelled load reports nothing.
import { computed, ref, shallowRef } from 'vue'
import type { ApiResult } from '@/core/api/client'
import type { PagedList } from '@/core/api/types'
import { send } from '@/creator/wizard/request'
import { toastFailure } from './request'

export interface AdminPagedListOptions<T> {
  /** Asks for page `page` (from 1) of the list as the page's filters stand now. */
  fetch(page: number, signal: AbortSignal): Promise<ApiResult<PagedList<T>>>
  /** Each page's items, once they are in the list. */
  received?(items: T[]): void
}

export function useAdminPagedList<T>(options: AdminPagedListOptions<T>) {
  const items = shallowRef<T[]>([])
  const total = ref(0)
  const loadingFirst = ref(false)
  const loadingMore = ref(false)
  // Counts the resets: each is a new search whose pages start afresh.
  const round = ref(0)
  let nextPage = 1
  let current: AbortController | null = null

  const hasMore = computed(() => items.value.length < total.value && !loadingFirst.value && !loadingMore.value)

  async function load(first: boolean): Promise<void> {
    current?.abort()
    const mine = new AbortController()
    current = mine
    const flag = first ? loadingFirst : loadingMore
    const page = first ? 1 : nextPage
    flag.value = true
    const reply = await send(() => options.fetch(page, mine.signal))
    if (current !== mine) return
    current = null
    flag.value = false
    if (!reply.ok) return toastFailure(reply, 'Error')
    const received = reply.data?.items ?? []
    items.value = first ? received : [...items.value, ...received]
    nextPage = first ? 2 : (reply.data?.page ?? page) + 1
    total.value = reply.data?.total ?? 0
    options.received?.(received)
  }

  /** Empties the list and loads its first page again. */
  function reset(): Promise<void> {
    round.value++
    items.value = []
    nextPage = 1
    total.value = 0
    loadingMore.value = false
    return load(true)
  }

  /** The next page, while the list has more to load. */
  async function loadMore(): Promise<void> {
    if (hasMore.value) await load(false)
  }

  function dispose(): void {
    current?.abort()
    current = null
  }

  return { items, total, loadingFirst, loadingMore, hasMore, round, reset, loadMore, dispose }
}
