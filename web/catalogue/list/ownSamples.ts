// The signed-in author's own samples of one pack, 50 to a page.
import { computed, ref, shallowRef } from 'vue'
import { apiClient } from '@/core/api/client'
import type { PagedList, SampleRecord } from '@/core/api/types'

export const OWN_SAMPLES_PAGE_SIZE = 50

export function useOwnSamples(packId: () => string | undefined) {
  const samples = shallowRef<SampleRecord[]>([])
  const isLoading = ref(false)
  const page = ref(0)
  const totalPages = ref(0)
  // Not while a page loads: the list's end asks again once it has come.
  const hasMore = computed(() => !isLoading.value && page.value < totalPages.value)
  // A reload outdates every page asked for before it.
  const generation = ref(0)

  async function load(pageNumber: number): Promise<void> {
    if (pageNumber === 1) generation.value++
    const mine = generation.value
    isLoading.value = true
    try {
      const result = await apiClient.GET<PagedList<SampleRecord>>('/api/v1/me/samples', {
        params: { query: { pack_id: packId(), limit: OWN_SAMPLES_PAGE_SIZE, page: pageNumber } },
      })
      if (mine !== generation.value || result.error !== undefined || !result.data) return
      const items = result.data.items ?? []
      samples.value = pageNumber === 1 ? items : [...samples.value, ...items]
      page.value = result.data.page ?? pageNumber
      totalPages.value = result.data.total_pages ?? 0
    } catch {
      // A failed page leaves the list as it was.
    } finally {
      if (mine === generation.value) isLoading.value = false
    }
  }

  async function loadNext(): Promise<void> {
    if (!hasMore.value) return
    await load(page.value + 1)
  }

  return { samples, isLoading, generation, hasMore, load, loadNext }
}
