// From the moment the page may be going away (beforeunload, pagehide), the
// engine cuts off its requests under it: a download that fails then failed
// because of the leaving, not for a reason of its own. Such an outcome is
// held back, so the list stored on the way out keeps the row unfinished and
// the next page runs it again. A page still here a moment later was not
// going after all (a link that turned out to be a file to save, say), and
// takes what it held.

export interface PageLeaving {
  /** True from a leave signal until the page turns out to stay. */
  readonly leaving: boolean
  /** Runs `outcome` now, or once the page turns out to stay. */
  settle(outcome: () => void): void
  dispose(): void
}

export const STAY_CHECK_MS = 1000

export function watchPageLeaving(target: Window = window, stayCheckMs = STAY_CHECK_MS): PageLeaving {
  let leaving = false
  let held: Array<() => void> = []
  let stayCheck: ReturnType<typeof setTimeout> | null = null

  // A page that has gone runs no timers: this one fires only if it stayed.
  function stayed(): void {
    stayCheck = null
    leaving = false
    const outcomes = held
    held = []
    for (const outcome of outcomes) outcome()
  }
  function mayLeave(): void {
    leaving = true
    if (stayCheck !== null) clearTimeout(stayCheck)
    stayCheck = setTimeout(stayed, stayCheckMs)
  }
  target.addEventListener('beforeunload', mayLeave)
  target.addEventListener('pagehide', mayLeave)

  return {
    get leaving() {
      return leaving
    },
    settle(outcome) {
      if (leaving) held.push(outcome)
      else outcome()
    },
    dispose() {
      target.removeEventListener('beforeunload', mayLeave)
      target.removeEventListener('pagehide', mayLeave)
      if (stayCheck !== null) clearTimeout(stayCheck)
      held = []
    },
  }
}
