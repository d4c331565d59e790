// The sample administration list: pages of 20 of the catalogue search for
// the search text and the type filter. Typing reloads 350 ms after the last
// key; submitting, a type and the filter chips reload at once.
import { computed, ref } from 'vue'
import { apiClient } from '@/core/api/client'
import type { PagedList, SampleRecord } from '@/core/api/types'
import { useAdminPagedList } from '../pagedList'
import { SAMPLE_SEARCH_DELAY_MS, sampleListQuery, type TypeFilter } from './sampleForm'

export function useSampleList() {
  const search = ref('')
  const type = ref<TypeFilter>('all')
  const list = useAdminPagedList<SampleRecord>({
    fetch: (page, signal) =>
      apiClient.GET<PagedList<SampleRecord>>('/api/v1/samples', {
        params: { query: sampleListQuery(page, search.value, type.value) },
        signal,
      }),
  })
  const samples = list.items
  const filtered = computed(() => search.value.trim() !== '' || type.value !== 'all')

  let timer: ReturnType<typeof setTimeout> | undefined

  function reset(): Promise<void> {
    clearTimeout(timer)
    return list.reset()
  }

  /** The search text changed: reload once typing pauses. */
  function typed(): void {
    clearTimeout(timer)
    timer = setTimeout(reset, SAMPLE_SEARCH_DELAY_MS)
  }

  function setType(value: TypeFilter): void {
    type.value = value
    void reset()
  }

  function clearSearch(): void {
    search.value = ''
    void reset()
  }

  function clearFilters(): void {
    search.value = ''
    type.value = 'all'
    void reset()
  }

  /** A row's new record in place of the old one. */
  function replace(sample: SampleRecord): void {
    samples.value = samples.value.map((s) => (s.id === sample.id ? sample : s))
  }

  function dispose(): void {
    clearTimeout(timer)
    list.dispose()
  }

  return {
    samples,
    total: list.total,
    loadingFirst: list.loadingFirst,
    loadingMore: list.loadingMore,
    round: list.round,
    hasMore: list.hasMore,
    loadMore: list.loadMore,
    search,
    type,
    filtered,
    reset,
    typed,
    setType,
    clearSearch,
    clearFilters,
    replace,
    dispose,
  }
}
