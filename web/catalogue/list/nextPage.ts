// When a paged list asks for its next page. The end of the list being in
// view is not enough: a list that has everything, or whose last page
// failed, would ask again at once and for as long as it stays open.

/** What is known of a paged list's pages. */
export interface ListPages {
  /** Rows shown now. */
  shown: number
  /** The latest reply's `total`; unknown when absent. */
  total?: number | null
  /** Rows in a full page; unknown when absent. */
  pageSize?: number | null
  /** False while the list cannot be asked (its loader is away, a page loads another way). */
  canAsk?: boolean
}

/**
 * Whether a next page may hold rows: fewer rows are shown than the reply's
 * total, and the rows fill whole pages (a short page was the last one); and
 * whether it may be asked for now.
 */
export function hasNextPage({ shown, total, pageSize, canAsk }: ListPages): boolean {
  if (canAsk === false) return false
  if (total != null && shown >= total) return false
  if (pageSize != null && pageSize > 0 && shown % pageSize !== 0) return false
  return true
}

/**
 * After a page that brought nothing, no page is asked for this long. Laying
 * out the page's end again (a spinner gone, a line changed) scrolls the
 * view by itself; without the pause each such scroll would ask again.
 */
export const RETRY_PAUSE_MS = 2000

export interface NextPageGate {
  /** The end marker came into view (true) or left it (false). True: ask for the next page now. */
  markerSeen(inView: boolean): boolean
  /** The page scrolled; after a failed page this allows one more try. True: ask now. */
  scrolled(): boolean
  /**
   * The page asked for has ended. After one that added rows the caller
   * looks at the marker afresh (`markerSeen`), since the end may still be
   * in view; after one that added nothing (failed, or empty) the gate
   * waits `RETRY_PAUSE_MS`, then for the marker to leave and come back, or
   * for a scroll.
   */
  pageEnded(addedRows: boolean): void
  /** A page is being asked for through the gate. */
  readonly asking: boolean
}

export interface NextPageGateOptions {
  /** The clock, in milliseconds. */
  now?: () => number
}

/** One gate per list; `pages` is read whenever a page might be asked for. */
export function createNextPageGate(pages: () => ListPages, { now = Date.now }: NextPageGateOptions = {}): NextPageGate {
  let inView = false
  let asking = false
  let waiting = false
  let pausedUntil = -Infinity

  const paused = () => now() < pausedUntil

  function mayAsk(): boolean {
    if (!inView || asking || waiting || paused() || !hasNextPage(pages())) return false
    asking = true
    return true
  }

  return {
    markerSeen(seen) {
      if (!seen && !paused()) waiting = false
      inView = seen
      return mayAsk()
    },
    scrolled() {
      if (!paused()) waiting = false
      return mayAsk()
    },
    pageEnded(addedRows) {
      asking = false
      if (addedRows) inView = false
      else {
        waiting = true
        pausedUntil = now() + RETRY_PAUSE_MS
      }
    },
    get asking() {
      return asking
    },
  }
}
