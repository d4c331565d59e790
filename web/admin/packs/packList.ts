// The pack administration list: pages of 20 for the search text, local
// status and no-cover filters, and the cover addresses the list left out
// looked up six at a time.
import { computed, ref, shallowRef, watch } from 'vue'
import { apiClient } from '@/core/api/client'
import type { ModerationStatus, PagedList, SamplePackRecord } from '@/core/api/types'
import { send } from '@/creator/wizard/request'
import { useAdminPagedList } from '../pagedList'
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
  const search = ref('')
  const status = ref<StatusFilter>('all')
  const noCover = ref(false)
  const lookingUp = shallowRef(new Set<string>())
  const list = useAdminPagedList<SamplePackRecord>({
    fetch: (page, signal) =>
      apiClient.GET<PagedList<SamplePackRecord>>(PACKS_PATH, {
        params: { query: { page, limit: PACK_PAGE_SIZE, q: search.value || undefined } },
        signal,
      }),
    received: (items) => void lookUpCovers(items),
  })
  const packs = list.items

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

  const reset = () => void list.reset()

  let timer: ReturnType<typeof setTimeout> | undefined
  watch(search, () => {
    clearTimeout(timer)
    timer = setTimeout(reset, PACK_SEARCH_DELAY_MS)
  })
  function dispose(): void {
    clearTimeout(timer)
    list.dispose()
  }

  return {
    packs,
    total: list.total,
    search,
    status,
    noCover,
    loadingFirst: list.loadingFirst,
    loadingMore: list.loadingMore,
    round: list.round,
    lookingUp,
    hasMore: list.hasMore,
    visible,
    reset,
    loadMore: list.loadMore,
    lookUpCovers,
    dispose,
  }
}
