// Writes of a value that changes many times a second, coalesced: a change
// is written at most `intervalMs` after it happened, together with every
// change made meanwhile, so a burst of changes costs one write and the
// writes never outnumber one per interval. The latest state is always
// written in the end; `flush` writes it at once (the page is going away).

export interface CoalescedWrite {
  /** The value changed: it is written within the interval. */
  changed(): void
  /** Writes a change still waiting, now. */
  flush(): void
  /** Drops a waiting write (its owner is gone). */
  dispose(): void
}

/** `intervalMs` may be a function, asked afresh for each wait (a write that grows costly may ask for longer). */
export function coalescedWrite(write: () => void, intervalMs: number | (() => number)): CoalescedWrite {
  const interval = typeof intervalMs === 'number' ? () => intervalMs : intervalMs
  let timer: ReturnType<typeof setTimeout> | null = null
  let dirty = false

  function flush(): void {
    if (timer !== null) clearTimeout(timer)
    timer = null
    if (!dirty) return
    dirty = false
    write()
  }

  return {
    changed() {
      dirty = true
      timer ??= setTimeout(flush, interval())
    },
    flush,
    dispose() {
      if (timer !== null) clearTimeout(timer)
      timer = null
      dirty = false
    },
  }
}

/**
 * Runs `flush` when the page may be about to end: hidden (`leaving` false:
 * a hidden page may be shown again, or end unannounced), or left or closed
 * (`leaving` true). A page that is killed gets none of these, so what it
 * loses is at most the last interval of changes. Answers a function that
 * stops listening.
 */
export function flushWhenLeaving(flush: (leaving: boolean) => void, target: Window = window): () => void {
  const onVisibility = () => {
    if (target.document.visibilityState === 'hidden') flush(false)
  }
  const onLeave = () => flush(true)
  target.addEventListener('pagehide', onLeave)
  target.addEventListener('beforeunload', onLeave)
  target.document.addEventListener('visibilitychange', onVisibility)
  return () => {
    target.removeEventListener('pagehide', onLeave)
    target.removeEventListener('beforeunload', onLeave)
    target.document.removeEventListener('visibilitychange', onVisibility)
  }
}
