// The pack administration list: pages of 20 for the search text, local
// status and no-cover filters, and the cover addresses the list left out
// looked up six at a time. A reset aborts the load under way, so a late
// page never joins another search's list.
import { computed, ref, shallowRef, watch } from 'vue'
import { apiClient } from '@/core/api/client'
import type { ModerationStatus, PagedList, SamplePackRecord } from '@/core/api/types'
import { send } from '@/creator/wizard/request'
import { detailOrFallback } from '../request'
import { useAdminToast } from '../toast'
import { PACKS_PATH } from './bulk'

export const PACK_PAGE_SIZE = 20
export const PACK_SEARCH_DELAY_MS = 350
export const COVER_LOOKUPS_AT_ONCE = 6

export type StatusFilter = 'all' | ModerationStatus

/** `fn` over `items` with at most `limit` running; results in the items' order. */
export async function mapLimited<T, R>(items: readonly T[], limit: number, fn: (item: T) => Promise<R>): Promise<R[]> {
  const results: R[] = new Array(items.length)
  let next = 0
  const worker = async () => {
    while (next < items.length) {
      const at = next++
      results[at] = await fn(items[at])
    }
  }
  await Promise.all(Array.from({ length: Math.max(1, Math.min(limit, items.length)) }, worker))
  return results
}

/** The public pack record's cover address; null on any failure. */
async function publicCover(packId: string): Promise<string | null> {
  const reply = await send(() =>
    apiClient.GET<SamplePackRecord>('/api/v1/sample-packs/{pack_id}', { params: { path: { pack_id: packId } } }),
  )
  return (reply.ok && reply.data?.cover_url) || null
}

export function usePackList() {
  const { toast } = useAdminToast()
  const packs = shallowRef<SamplePackRecord[]>([])
  const total = ref(0)
  const search = ref('')
  const status = ref<StatusFilter>('all')
  const noCover = ref(false)
  const loadingFirst = ref(false)
  const loadingMore = ref(false)
  const lookingUp = shallowRef(new Set<string>())
  let nextPage = 1
  let current: AbortController | null = null

  const hasMore = computed(() => packs.value.length < total.value && !loadingFirst.value && !loadingMore.value)
  const visible = computed(() =>
    packs.value.filter(
      (p) => (status.value === 'all' || p.moderation_status === status.value) && (!noCover.value || !p.cover_url),
    ),
  )

  async function lookUpCovers(received: readonly SamplePackRecord[]): Promise<void> {
    const ids = received.filter((p) => p.cover_path && !p.cover_url).map((p) => p.id)
    if (ids.length === 0) return
    lookingUp.value = new Set([...lookingUp.value, ...ids])
    try {
      const found = await mapLimited(ids, COVER_LOOKUPS_AT_ONCE, publicCover)
      const byId = new Map(ids.map((id, i) => [id, found[i]]))
      packs.value = packs.value.map((p) => {
        const url = byId.get(p.id)
        return url ? { ...p, cover_url: url } : p
      })
    } finally {
      const left = new Set(lookingUp.value)
      for (const id of ids) left.delete(id)
      lookingUp.value = left
    }
  }

  async function load(first: boolean): Promise<void> {
    current?.abort()
    const mine = new AbortController()
    current = mine
    const flag = first ? loadingFirst : loadingMore
    const page = first ? 1 : nextPage
    flag.value = true
    const reply = await send(() =>
      apiClient.GET<PagedList<SamplePackRecord>>(PACKS_PATH, {
        params: { query: { page, limit: PACK_PAGE_SIZE, q: search.value || undefined } },
        signal: mine.signal,
      }),
    )
    if (current !== mine) return
    current = null
    flag.value = false
    if (!reply.ok) return toast(detailOrFallback(reply, 'Error'), 'err')
    const items = reply.data?.items ?? []
    packs.value = first ? items : [...packs.value, ...items]
    nextPage = first ? 2 : (reply.data?.page ?? page) + 1
    total.value = reply.data?.total ?? 0
    void lookUpCovers(items)
  }

  function reset(): void {
    packs.value = []
    nextPage = 1
    total.value = 0
    loadingMore.value = false
    void load(true)
  }

  function loadMore(): void {
    if (hasMore.value) void load(false)
  }

  let timer: ReturnType<typeof setTimeout> | undefined
  watch(search, () => {
    clearTimeout(timer)
    timer = setTimeout(reset, PACK_SEARCH_DELAY_MS)
  })
  function dispose(): void {
    clearTimeout(timer)
    current?.abort()
  }

  return { packs, total, search, status, noCover, loadingFirst, loadingMore, lookingUp, hasMore, visible, reset, loadMore, lookUpCovers, dispose }
}
