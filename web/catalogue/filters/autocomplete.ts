// Suggestions for the search box: tags and samples matching the typed text.
import { ref } from 'vue'
import { apiClient } from '@/core/api/client'
import type { SampleRecord, TagRecord } from '@/core/api/types'

export const AUTOCOMPLETE_DELAY_MS = 250
export const AUTOCOMPLETE_LIMIT = 10
const MIN_LENGTH = 2

export interface AutocompleteResult {
  tags?: TagRecord[] | null
  samples?: SampleRecord[] | null
}

async function fetchSuggestions(q: string): Promise<AutocompleteResult> {
  try {
    const result = await apiClient.GET<AutocompleteResult>('/api/v1/samples/autocomplete', {
      params: { query: { q, limit: AUTOCOMPLETE_LIMIT } },
    })
    return result.error !== undefined ? {} : (result.data ?? {})
  } catch {
    return {}
  }
}

export function useAutocomplete(fetcher: (q: string) => Promise<AutocompleteResult> = fetchSuggestions) {
  const tags = ref<TagRecord[]>([])
  const samples = ref<SampleRecord[]>([])
  const loading = ref(false)
  const open = ref(false)
  let timer: ReturnType<typeof setTimeout> | undefined
  // Answers of superseded requests, or ones that arrive after the list was
  // closed, are dropped so an old answer never reopens or refills it.
  let generation = 0

  function close() {
    generation++
    clearTimeout(timer)
    loading.value = false
    open.value = false
  }

  async function fetchNow(text: string) {
    const q = text.trim()
    const mine = ++generation
    if (q.length < MIN_LENGTH) {
      tags.value = []
      samples.value = []
      open.value = false
      return
    }
    loading.value = true
    const reply = await fetcher(q)
    if (mine !== generation) return
    loading.value = false
    tags.value = reply.tags ?? []
    samples.value = reply.samples ?? []
    open.value = tags.value.length + samples.value.length > 0
  }

  /** Every change of the search text. */
  function onTextChange(text: string) {
    if (text.trim().length < MIN_LENGTH) open.value = false
    clearTimeout(timer)
    timer = setTimeout(() => void fetchNow(text), AUTOCOMPLETE_DELAY_MS)
  }

  return { tags, samples, loading, open, onTextChange, close, dispose: () => clearTimeout(timer) }
}
