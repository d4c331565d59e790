// The inline tag editor of a row (administrators and authors): removals and
// additions are saved together 600 ms after the last one. Saves run one at
// a time; an edit made while one runs is saved after it, and a save still
// waiting when the row goes away is sent at once.
import { ref, shallowRef } from 'vue'
import type { TagRecord } from '@/core/api/types'

export const TAG_SAVE_DELAY_MS = 600
export const TAG_SEARCH_DELAY_MS = 200
export const TAG_LIST_CLOSE_DELAY_MS = 150

export interface TagEditorOptions {
  save: (tagIds: number[]) => Promise<unknown> | unknown
  search?: (text: string) => Promise<TagRecord[]> | TagRecord[]
}

export function createTagEditor(initial: readonly TagRecord[], options: TagEditorOptions) {
  const tags = ref<TagRecord[]>([...initial])
  const unsaved = ref(false)
  const saving = ref(false)
  const text = ref('')
  const results = shallowRef<TagRecord[]>([])
  const open = ref(false)
  const searching = ref(false)

  let saveTimer: ReturnType<typeof setTimeout> | null = null
  let searchTimer: ReturnType<typeof setTimeout> | null = null
  let closeTimer: ReturnType<typeof setTimeout> | null = null
  // Counts edits, so a save knows whether the list changed while it ran.
  let revision = 0
  let running: Promise<void> | null = null
  let searchGeneration = 0
  let disposed = false

  /** The sample's tags changed on the service: shown unless edits are waiting. */
  function follow(next: readonly TagRecord[]) {
    if (!unsaved.value) tags.value = [...next]
  }

  function edited() {
    revision++
    unsaved.value = true
    if (saveTimer) clearTimeout(saveTimer)
    saveTimer = setTimeout(() => {
      saveTimer = null
      void saveNow()
    }, TAG_SAVE_DELAY_MS)
  }

  function saveNow(): Promise<void> {
    // One save at a time: a later one starts when the running one ends.
    if (running) return running.then(() => (unsaved.value && !saveTimer ? saveNow() : undefined))
    const startedAt = revision
    const ids = tags.value.map((t) => t.id)
    saving.value = true
    running = (async () => {
      try {
        await options.save(ids)
        if (revision === startedAt) unsaved.value = false
      } catch (error) {
        // The edits stay unsaved and shown; the next edit tries again.
        console.warn('[tags] save failed:', error)
      } finally {
        running = null
        saving.value = false
      }
    })()
    return running
  }

  function remove(tag: TagRecord) {
    tags.value = tags.value.filter((t) => t.id !== tag.id)
    edited()
  }

  function add(tag: TagRecord) {
    if (!tags.value.some((t) => t.id === tag.id)) {
      tags.value = [...tags.value, tag]
      edited()
    }
    text.value = ''
    results.value = []
    open.value = false
  }

  function setText(value: string) {
    text.value = value
    if (searchTimer) clearTimeout(searchTimer)
    searchTimer = setTimeout(() => {
      searchTimer = null
      void runSearch(value)
    }, TAG_SEARCH_DELAY_MS)
  }

  async function runSearch(value: string) {
    const mine = ++searchGeneration
    const query = value.trim()
    if (!query || !options.search) {
      results.value = []
      open.value = false
      return
    }
    searching.value = true
    let found: TagRecord[] = []
    try {
      found = await options.search(query)
    } catch {
      found = []
    }
    if (mine !== searchGeneration || disposed) return
    searching.value = false
    results.value = found
    open.value = found.length > 0
  }

  function focus() {
    if (closeTimer) clearTimeout(closeTimer)
    closeTimer = null
    if (results.value.length) open.value = true
  }

  function blur() {
    if (closeTimer) clearTimeout(closeTimer)
    closeTimer = setTimeout(() => {
      closeTimer = null
      open.value = false
    }, TAG_LIST_CLOSE_DELAY_MS)
  }

  /** The row goes away: a waiting save is sent now, every timer stops. */
  function dispose() {
    disposed = true
    for (const timer of [searchTimer, closeTimer]) if (timer) clearTimeout(timer)
    if (saveTimer) {
      clearTimeout(saveTimer)
      saveTimer = null
      void saveNow()
    }
  }

  return { tags, unsaved, saving, text, results, open, searching, follow, remove, add, setText, focus, blur, saveNow, dispose }
}

export type TagEditor = ReturnType<typeof createTagEditor>
