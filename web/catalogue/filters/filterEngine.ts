// Applies the panel's working copy to the model after a pause: a slow delay
// while the search text is being typed, a quick one for other changes.
import {
  copyFilters,
  differsFromModel,
  sameFilters,
  sameTagSet,
  sortedTags,
  textReplacesSearch,
  type FilterModel,
} from './filterModel'

export const TYPING_DELAY_MS = 700
export const QUICK_DELAY_MS = 300

export interface FilterEngineHost {
  /** The applied filters as they are now. */
  model(): FilterModel
  /** Called with a copy of the working filters when they are applied. */
  apply(model: FilterModel): void
  /** A search is about to follow. */
  searchStart(): void
}

export interface FilterEngine {
  /** Run after every change of the working copy; may clear its tags. */
  onWorkingChange(working: FilterModel): void
  /** Enter in a non-empty search box: apply now, even when nothing differs. */
  submit(working: FilterModel): void
  /** Immediate apply of panel buttons; with `onlyWhenChanged` nothing happens for an unchanged copy. */
  applyNow(working: FilterModel, onlyWhenChanged?: boolean): void
  dispose(): void
}

export function createFilterEngine(host: FilterEngineHost): FilterEngine {
  let started = false
  let snapshot: FilterModel | null = null
  let snapshotTags: number[] = []
  let previousText = host.model().searchTerm
  let latest: FilterModel | null = null
  const timers: Record<'slow' | 'quick', ReturnType<typeof setTimeout> | undefined> = { slow: undefined, quick: undefined }

  function cancel() {
    clearTimeout(timers.slow)
    clearTimeout(timers.quick)
    timers.slow = timers.quick = undefined
  }

  // An immediate apply replaces whatever was still waiting.
  function applyAtOnce(working: FilterModel) {
    cancel()
    host.apply(copyFilters(working))
  }

  function schedule(which: 'slow' | 'quick') {
    clearTimeout(timers[which])
    timers[which] = setTimeout(() => {
      timers[which] = undefined
      if (latest) host.apply(copyFilters(latest))
    }, which === 'slow' ? TYPING_DELAY_MS : QUICK_DELAY_MS)
  }

  const pending = () => timers.slow !== undefined || timers.quick !== undefined

  function record(working: FilterModel, tags: number[]) {
    snapshot = working
    snapshotTags = tags
  }

  return {
    onWorkingChange(working) {
      latest = working
      const before = copyFilters(working)
      const tags = sortedTags(working.tags)
      if (!started) {
        started = true
        record(before, tags)
        if (differsFromModel(working, host.model())) {
          host.searchStart()
          schedule('slow')
        }
        return
      }
      if (!differsFromModel(working, host.model()) && sameTagSet(tags, snapshotTags)) return
      if (sameFilters(working, host.model()) && !pending()) {
        // Already applied at once (a reset chip): nothing left to schedule.
        previousText = working.searchTerm
        record(before, tags)
        return
      }
      if (working.searchTerm !== snapshot?.searchTerm) {
        if (textReplacesSearch(previousText, working.searchTerm)) working.tags = []
        previousText = working.searchTerm
        host.searchStart()
        schedule('slow')
      } else {
        host.searchStart()
        schedule('quick')
      }
      // The state before any clearing above, so the clearing counts as a change of its own.
      record(before, tags)
    },
    submit(working) {
      latest = working
      host.searchStart()
      applyAtOnce(working)
    },
    applyNow(working, onlyWhenChanged = false) {
      latest = working
      if (onlyWhenChanged && !differsFromModel(working, host.model())) return
      applyAtOnce(working)
    },
    dispose: cancel,
  }
}
