// The download dialogs of a window open one at a time: a refusal's
// explanation, or what was not queued, that comes while another is open
// waits for it to close, and they open in the order they came.
import { getCurrentScope, watch, type Ref } from 'vue'
import { notQueuedWhat } from './queue'
import type { NotQueuedRow } from './queueLink'

/** After a dialog closes, the next waits this long, so the closing is seen and the next opens as a dialog of its own. */
export const NEXT_DIALOG_DELAY_MS = 300

export interface DialogTurns {
  /**
   * Runs `open` at once when no dialog is open and none waits, else once
   * those before it have had their turn. `open` answers whether it opened;
   * one that did not waits for the next close.
   */
  take(open: () => boolean): void
}

/** `isOpen`: whether one of the window's dialogs is open (read reactively). */
export function createDialogTurns(isOpen: () => boolean): DialogTurns {
  const waiting: (() => boolean)[] = []
  // The closes are followed from the first dialog that waits, in the scope
  // of the one who made the turns (a store goes with its watcher).
  const scope = getCurrentScope()
  let following = false

  function next(): void {
    if (isOpen()) return
    const open = waiting[0]
    if (open?.()) waiting.shift()
  }
  function followCloses(): void {
    if (following) return
    following = true
    const follow = () =>
      // Every close counts, also one in the turn its dialog opened.
      watch(
        isOpen,
        (now) => {
          if (!now && waiting.length > 0) setTimeout(next, NEXT_DIALOG_DELAY_MS)
        },
        { flush: 'sync' },
      )
    if (scope) scope.run(follow)
    else follow()
  }

  return {
    take(open) {
      if (waiting.length === 0 && !isOpen() && open()) return
      waiting.push(open)
      followCloses()
    },
  }
}

/**
 * What was asked for and not queued, said in a dialog that takes its turn:
 * `notQueued` is its text, null while it is closed (and set so to close
 * it). What else is not queued while it is open or waiting joins it, so one
 * dialog names it all.
 */
export function useNotQueuedNote(notQueued: Ref<string | null>, turns: DialogTurns) {
  /** The rows the note open or waiting names. */
  let named: NotQueuedRow[] = []
  let waiting = false
  watch(
    notQueued,
    (text) => {
      if (text === null && !waiting) named = []
    },
    { flush: 'sync' },
  )

  function tell(refused: readonly NotQueuedRow[]): void {
    if (refused.length === 0) return
    named = [...named, ...refused]
    if (notQueued.value !== null) {
      notQueued.value = notQueuedWhat(named)
      return
    }
    if (waiting) return
    waiting = true
    turns.take(() => {
      waiting = false
      notQueued.value = notQueuedWhat(named)
      return true
    })
  }

  return { tell }
}
