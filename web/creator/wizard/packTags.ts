// A wizard's pack tags: the search field with its delayed, latest-only
// search, and adding a tag to (or removing it from) every sample of the pack.
import { computed, onScopeDispose, ref, shallowRef, watch, type Ref } from 'vue'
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

/** The requests that change a pack's tags on the service. */
export interface PackTagCalls {
  add(packId: string, tagId: number): Promise<Reply<unknown>>
  remove(packId: string, tagId: number): Promise<Reply<unknown>>
}

/** A tag request under way, and the pack it was sent for. */
interface TagRequest {
  packId: string
  tagId: number
}

/**
 * The pack's tag chips, changed once the service accepts. The page may turn
 * to another pack while a request runs: its answer then changes nothing
 * shown, and its spinner is not shown on the other pack's tag.
 */
export function usePackTagEdits(packTags: Ref<TagRecord[]>, pack: () => string | null, calls: PackTagCalls) {
  const adding = shallowRef<TagRequest | null>(null)
  const removing = shallowRef<TagRequest | null>(null)
  const forShownPack = (request: TagRequest | null) => (request && request.packId === pack() ? request.tagId : null)
  const addingTagId = computed(() => forShownPack(adding.value))
  const removingTagId = computed(() => forShownPack(removing.value))

  /** The service's reply; the tag joins the chips once accepted. Only one addition at a time per pack. */
  async function addTag(tag: TagRecord): Promise<Reply<unknown> | null> {
    const packId = pack()
    if (!packId || addingTagId.value !== null) return null
    const mine = { packId, tagId: tag.id }
    adding.value = mine
    try {
      const reply = await calls.add(packId, tag.id)
      if (reply.ok && pack() === packId && !packTags.value.some((t) => t.id === tag.id)) {
        packTags.value = [...packTags.value, { id: tag.id, name: tag.name, category: tag.category }]
      }
      return reply
    } finally {
      if (adding.value === mine) adding.value = null
    }
  }

  /** The service's reply (null without a pack); the tag leaves the chips once accepted. */
  async function removeTag(tag: TagRecord): Promise<Reply<unknown> | null> {
    const packId = pack()
    if (!packId) return null
    const mine = { packId, tagId: tag.id }
    removing.value = mine
    try {
      const reply = await calls.remove(packId, tag.id)
      if (reply.ok && pack() === packId) packTags.value = packTags.value.filter((t) => t.id !== tag.id)
      return reply
    } finally {
      if (removing.value === mine) removing.value = null
    }
  }

  return { addingTagId, removingTagId, addTag, removeTag }
}
