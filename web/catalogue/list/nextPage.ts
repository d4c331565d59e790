// When a paged list asks for its next page. The end of the list being in
// view is not enough: a list that has everything would ask again at once,
// and one whose service keeps refusing would ask for as long as it stays
// open. Yet a list that cannot scroll must not stay short for good after
// one failed page: while its end stays in view it asks again by itself,
// after a pause that grows with each failure in a row.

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

export const FIRST_RETRY_PAUSE_MS = 2000
export const LONGEST_RETRY_PAUSE_MS = 30_000

/**
 * How long no page is asked for after the `failures`-th page in a row that
 * brought nothing: 2 s, then twice the last, at most 30 s. The pause also
 * keeps the scrolls that laying out the list's end makes by itself from
 * asking again at once.
 */
export function retryPauseMs(failures: number): number {
  const doublings = Math.max(0, Math.min(failures - 1, 16))
  return Math.min(FIRST_RETRY_PAUSE_MS * 2 ** doublings, LONGEST_RETRY_PAUSE_MS)
}

export interface NextPageGate {
  /** The end marker came into view (true) or left it (false). */
  markerSeen(inView: boolean): void
  /** The page scrolled: the marker's view may have changed unreported. */
  scrolled(): void
  /**
   * A new search or filter: no pause, and the page asked for before it (a
   * newer search cancels it) counts as nothing, failed or not.
   */
  restart(): void
  /** The list is gone: no more asking. */
  stop(): void
  /** A page is being asked for through the gate. */
  readonly asking: boolean
}

export interface NextPageGateWiring {
  /** The list as it stands; read whenever a page might be asked for. */
  pages: () => ListPages
  /** Asks for the next page; true when it added rows. */
  loadPage: () => Promise<boolean>
  /**
   * After a page that added rows: the end may still be in view (a short
   * page, rows a filter hides), so its marker is looked at afresh and
   * reported through `markerSeen`.
   */
  lookAgain: () => void
}

/** One gate per list. */
export function createNextPageGate({ pages, loadPage, lookAgain }: NextPageGateWiring): NextPageGate {
  let inView = false
  let asking = false
  let stopped = false
  let failures = 0
  // Pending while the pause after a failed page runs.
  let retry: ReturnType<typeof setTimeout> | undefined
  // Bumped by each restart: a page asked for in an older round ends unheard.
  let round = 0

  function askIfDue(): void {
    if (stopped || !inView || asking || retry !== undefined || !hasNextPage(pages())) return
    asking = true
    const mine = round
    loadPage().then(
      (added) => ended(mine, added),
      () => ended(mine, false),
    )
  }

  function ended(mine: number, added: boolean): void {
    if (mine !== round || stopped) return
    asking = false
    if (added) {
      failures = 0
      inView = false
      lookAgain()
      return
    }
    failures++
    clearPause()
    retry = setTimeout(() => {
      retry = undefined
      askIfDue()
    }, retryPauseMs(failures))
  }

  function clearPause(): void {
    clearTimeout(retry)
    retry = undefined
  }

  return {
    markerSeen(seen) {
      inView = seen
      askIfDue()
    },
    scrolled: askIfDue,
    restart() {
      round++
      asking = false
      failures = 0
      clearPause()
    },
    stop() {
      stopped = true
      clearPause()
    },
    get asking() {
      return asking
    },
  }
}
