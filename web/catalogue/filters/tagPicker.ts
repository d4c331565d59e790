// The tag picker's paged, searchable list of tags.
import { computed, ref } from 'vue'
import { apiClient } from '@/core/api/client'
import type { PagedList, TagCategory, TagRecord } from '@/core/api/types'

export const TAG_PAGE_SIZE = 24
export const TAG_SEARCH_DELAY_MS = 300

export const TAG_CATEGORIES: { category: TagCategory; label: string }[] = [
  { category: 'genre', label: 'Жанр' },
  { category: 'instrument', label: 'Инструмент' },
  { category: 'mood', label: 'Настроение' },
  { category: 'character', label: 'Характер' },
  { category: 'other', label: 'Другое' },
]

export type TagPage = Pick<PagedList<TagRecord>, 'items' | 'page' | 'total'>

/** One page of tags; null when it could not be had. */
export async function fetchTagPage(q: string | undefined, page: number): Promise<TagPage | null> {
  try {
    const result = await apiClient.GET<Partial<PagedList<TagRecord>>>('/api/v1/tags', {
      params: { query: { q, page, limit: TAG_PAGE_SIZE } },
    })
    if (result.error !== undefined || !result.data) return null
    return { items: result.data.items ?? [], total: result.data.total ?? 0, page: result.data.page ?? page }
  } catch {
    return null
  }
}

/** Loaded tags whose name holds the text, grouped in the fixed category order; empty groups left out. */
export function groupTags(tags: readonly TagRecord[], text: string) {
  const needle = text.trim().toLowerCase()
  const shown = tags.filter((t) => t.name.toLowerCase().includes(needle))
  return TAG_CATEGORIES.map(({ category, label }) => ({
    category,
    label,
    tags: shown.filter((t) => t.category === category),
  })).filter((group) => group.tags.length > 0)
}

export function useTagPicker(fetchPage: (q: string | undefined, page: number) => Promise<TagPage | null> = fetchTagPage) {
  const search = ref('')
  const tags = ref<TagRecord[]>([])
  const page = ref(1)
  const total = ref(0)
  const loading = ref(false)
  const open = ref(false)
  let timer: ReturnType<typeof setTimeout> | undefined
  // A page asked for before the text changed belongs to the old text.
  const generation = ref(0)
  let requestedText: string | undefined

  const groups = computed(() => groupTags(tags.value, search.value))
  const nothingFound = computed(() => search.value.trim() !== '' && groups.value.length === 0 && !loading.value)

  async function loadPage(n: number) {
    const mine = n === 1 ? ++generation.value : generation.value
    const q = search.value.trim() || undefined
    if (n === 1) requestedText = q
    loading.value = true
    const reply = await fetchPage(q, n)
    if (mine !== generation.value) return
    loading.value = false
    // A failed first page leaves nothing to show; a failed later one keeps
    // the list, its total and its page, so the end asks for it again.
    const got = reply ?? (n === 1 ? { items: [], total: 0, page: 1 } : null)
    if (!got) return
    page.value = got.page
    total.value = got.total
    if (n === 1) {
      tags.value = got.items
    } else {
      const known = new Set(tags.value.map((t) => t.id))
      tags.value.push(...got.items.filter((t) => !known.has(t.id)))
    }
  }

  function openPicker() {
    open.value = true
    clearTimeout(timer)
    search.value = ''
    void loadPage(1)
  }

  function onSearchChange() {
    if (!open.value) return
    clearTimeout(timer)
    if ((search.value.trim() || undefined) === requestedText) return
    timer = setTimeout(() => void loadPage(1), TAG_SEARCH_DELAY_MS)
  }

  /** The end marker came into view; settles when the page has ended. */
  async function loadNext(): Promise<void> {
    if (loading.value || tags.value.length >= total.value) return
    await loadPage(page.value + 1)
  }

  function close() {
    open.value = false
    clearTimeout(timer)
  }

  return { search, tags, page, total, loading, open, generation, groups, nothingFound, openPicker, onSearchChange, loadNext, close }
}
