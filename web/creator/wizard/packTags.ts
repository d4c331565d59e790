// A wizard's pack tags: the search field with its delayed, latest-only
// search, and adding a tag to (or removing it from) every sample of the pack.
import { onScopeDispose, ref, shallowRef, watch, type Ref } from 'vue'
import type { TagRecord } from '@/core/api/types'
import { createRequests, type Reply } from './request'

export const TAG_SEARCH_DELAY_MS = 280
export const TAG_SEARCH_LIMIT = 30
export const TAGS_SHOWN_FOR_EMPTY_QUERY = 20

/** The author's search: among the tags fetched, those containing the query; the first 20 for none. */
export function filterTags(tags: readonly TagRecord[], query: string): TagRecord[] {
  const wanted = query.trim().toLowerCase()
  if (!wanted) return tags.slice(0, TAGS_SHOWN_FOR_EMPTY_QUERY)
  return tags.filter((t) => t.name.toLowerCase().includes(wanted))
}

/**
 * The search field. `search` gives the list for a query (an empty list on
 * failure); the search starts `delayMs` after the last change of the query,
 * and a reply for an older query never replaces a newer one.
 */
export function useTagSearch(search: (query: string) => Promise<TagRecord[]>, delayMs = TAG_SEARCH_DELAY_MS) {
  const tagQuery = ref('')
  const tagResults = shallowRef<TagRecord[]>([])
  const searchingTags = ref(false)
  const tagListOpen = ref(false)
  const requests = createRequests()
  let timer: ReturnType<typeof setTimeout> | null = null

  async function runSearch(query: string): Promise<void> {
    requests.outdate()
    const current = requests.stamp()
    searchingTags.value = true
    let found: TagRecord[] = []
    try {
      found = await search(query)
    } catch {
      found = []
    }
    if (!current()) return
    searchingTags.value = false
    tagResults.value = found
    tagListOpen.value = true
  }

  watch(
    tagQuery,
    (query) => {
      if (timer) clearTimeout(timer)
      timer = setTimeout(() => {
        timer = null
        void runSearch(query)
      }, delayMs)
    },
    { flush: 'sync' },
  )
  onScopeDispose(() => {
    if (timer) clearTimeout(timer)
    requests.outdate()
  })

  function onFocus(): void {
    if (tagQuery.value.trim()) tagListOpen.value = true
  }

  return { tagQuery, tagResults, searchingTags, tagListOpen, onFocus }
}

/** The pack's tag chips and the requests that change them on the service. */
export interface PackTagCalls {
  add(tagId: number): Promise<Reply<unknown>>
  remove(tagId: number): Promise<Reply<unknown>>
}

export function usePackTagEdits(packTags: Ref<TagRecord[]>, calls: PackTagCalls) {
  const addingTagId = ref<number | null>(null)
  const removingTagId = ref<number | null>(null)

  /** The service's reply; the tag joins the chips once accepted. Only one addition at a time. */
  async function addTag(tag: TagRecord): Promise<Reply<unknown> | null> {
    if (addingTagId.value !== null) return null
    addingTagId.value = tag.id
    try {
      const reply = await calls.add(tag.id)
      if (reply.ok && !packTags.value.some((t) => t.id === tag.id)) {
        packTags.value = [...packTags.value, { id: tag.id, name: tag.name, category: tag.category }]
      }
      return reply
    } finally {
      addingTagId.value = null
    }
  }

  async function removeTag(tag: TagRecord): Promise<Reply<unknown>> {
    removingTagId.value = tag.id
    try {
      const reply = await calls.remove(tag.id)
      if (reply.ok) packTags.value = packTags.value.filter((t) => t.id !== tag.id)
      return reply
    } finally {
      if (removingTagId.value === tag.id) removingTagId.value = null
    }
  }

  return { addingTagId, removingTagId, addTag, removeTag }
}
