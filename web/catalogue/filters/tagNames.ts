// Names the selected tags: every tag list the panel knows, plus the selected
// ids that none holds, fetched in one batch.
import { computed, ref, watch } from 'vue'
import { apiClient } from '@/core/api/client'
import type { TagRecord } from '@/core/api/types'
import { sortedTags } from './filterModel'

export async function fetchTagBatch(ids: number[]): Promise<TagRecord[]> {
  try {
    const result = await apiClient.GET<{ items?: TagRecord[] | null }>('/api/v1/tags/batch', {
      params: { query: { ids } },
    })
    return result.error !== undefined ? [] : (result.data?.items ?? [])
  } catch {
    return []
  }
}

export function useTagNames(
  sources: () => readonly (readonly TagRecord[])[],
  selections: () => readonly (readonly number[])[],
  fetchBatch: (ids: number[]) => Promise<TagRecord[]> = fetchTagBatch,
) {
  const fetched = ref(new Map<number, TagRecord>())
  const byId = computed(() => {
    const map = new Map(fetched.value)
    for (const list of sources()) for (const tag of list) map.set(tag.id, tag)
    return map
  })
  const asking = new Set<number>()

  async function fetchMissing() {
    const missing = [...new Set(selections().flat())].filter((id) => !byId.value.has(id) && !asking.has(id))
    if (!missing.length) return
    missing.forEach((id) => asking.add(id))
    const found = await fetchBatch(missing)
    missing.forEach((id) => asking.delete(id))
    if (!found.length) return
    const next = new Map(fetched.value)
    for (const tag of found) next.set(tag.id, tag)
    fetched.value = next
  }

  watch(
    () => selections().map((ids) => sortedTags(ids).join(',')).join('|'),
    () => void fetchMissing(),
    { immediate: true },
  )

  return { byId }
}
