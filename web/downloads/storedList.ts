// The stored list and the page's leaving. The first window writes the list
// a few times a second at most, and at once when the page may be ending; on
// its way out it stores the rows the leaving may have cut off as unfinished,
// and past that last write it starts no more rows. A second window reads the
// list and writes nothing.
import { onScopeDispose, ref, toRaw } from 'vue'
import { coalescedWrite, flushWhenLeaving } from './coalescedWrite'
import {
  LEAVE_CALLED_OFF_MS,
  LEAVING_CUT_OFF_MS,
  QUEUE_PERSIST_KEY,
  QUEUE_WRITE_INTERVAL_MS,
  isActive,
  parseStoredQueue,
  storedQueueText,
  unfinished,
} from './queue'
import type { DownloadQueueItem } from './types'

export function readStorage(key: string): string | null {
  try {
    return localStorage.getItem(key)
  } catch {
    return null
  }
}

/** Why the write failed, or null when it was written. */
export function writeStorage(key: string, value: string | null): string | null {
  try {
    if (value === null) localStorage.removeItem(key)
    else localStorage.setItem(key, value)
    return null
  } catch (error) {
    return errorText(error)
  }
}

export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error)
}

/** The list as stored; `resumeCutOff` as `parseStoredQueue` takes it. */
export function loadStoredList(resumeCutOff: boolean): DownloadQueueItem[] {
  return parseStoredQueue(readStorage(QUEUE_PERSIST_KEY), resumeCutOff)
}

export interface StoredListOptions {
  /** Whether this window writes the list: the first window does, a second one only reads it. */
  writes: boolean
  /** The page has been left. */
  onLeft(): void
  /** A leave was called off: rows may start again. */
  onResumed(): void
}

export type StoredList = ReturnType<typeof useStoredList>

export function useStoredList(rows: () => readonly DownloadQueueItem[], options: StoredListOptions) {
  /** Why the stored list could not be written; the user is told once a run. */
  const storageFailure = ref<string | null>(null)
  let storageFailureTold = false

  /**
   * Rows whose download or tag write failed lately, and when. The engine
   * cuts a page's requests off when a new load starts, before the page hears
   * that it is going, so such a failure may be the leaving itself.
   */
  const lateFailures = new WeakMap<DownloadQueueItem, number>()
  function failedLately(item: DownloadQueueItem): void {
    lateFailures.set(toRaw(item), Date.now())
  }
  /** The row starts again: a failure of an earlier run of it is no cut-off of this one. */
  function starts(item: DownloadQueueItem): void {
    lateFailures.delete(toRaw(item))
  }
  /**
   * Whether the row would be stored unfinished were the page to leave now or
   * later: it is, or it failed so lately that a leaving may yet count it cut off.
   */
  function storesUnfinished(item: DownloadQueueItem): boolean {
    return isActive(item) || Date.now() - (lateFailures.get(toRaw(item)) ?? -Infinity) <= LEAVING_CUT_OFF_MS
  }

  /**
   * Writes the stored list. On the way out (`leavingAt`), a row that failed
   * just before is stored unfinished, so the next page runs it again rather
   * than keep a failure, or a file without its tags, that the leaving made.
   */
  function storeQueue(leavingAt?: number): void {
    if (!options.writes || retired) return
    const cutOff = (item: DownloadQueueItem) =>
      leavingAt !== undefined && leavingAt - (lateFailures.get(item) ?? -Infinity) <= LEAVING_CUT_OFF_MS
    const list = rows().map((item) => (cutOff(toRaw(item)) ? unfinished(toRaw(item)) : toRaw(item)))
    const failure = writeStorage(QUEUE_PERSIST_KEY, storedQueueText(list).text)
    if (failure !== null && !storageFailureTold) {
      storageFailureTold = true
      storageFailure.value = failure
    }
  }
  // A long list costs its write every time: the writes keep to a fifth of
  // the page's time at most, however long the history.
  let lastWriteMs = 0
  const queueWrite = coalescedWrite(
    () => {
      const start = performance.now()
      storeQueue()
      lastWriteMs = performance.now() - start
    },
    () => Math.max(QUEUE_WRITE_INTERVAL_MS, lastWriteMs * 4),
  )

  /**
   * Once the page is on its way out (its last write done), it starts no
   * more rows: what it fetched after that write would be fetched again by
   * the next page. A leave that does not happen after all is called off:
   * the page is still there a while after, and on the screen. A window
   * being closed leaves the screen first and may take longer than that to
   * go; while it is off the screen, its leave stands.
   */
  let closing = false
  let closingCalledOff: ReturnType<typeof setTimeout> | null = null
  function stopStarting(): void {
    closing = true
    if (closingCalledOff !== null) clearTimeout(closingCalledOff)
    closingCalledOff = setTimeout(() => {
      closingCalledOff = null
      goOnIfShown()
    }, LEAVE_CALLED_OFF_MS)
  }
  function goOnIfShown(): void {
    if (!closing || retired || closingCalledOff !== null || document.visibilityState === 'hidden') return
    closing = false
    options.onResumed()
  }
  document.addEventListener('visibilitychange', goOnIfShown)

  const stopLeaving = flushWhenLeaving((leaving) => {
    if (!leaving) return queueWrite.flush()
    queueWrite.dispose()
    storeQueue(Date.now())
    stopStarting()
  })

  /**
   * A page that has been left keeps running for a while in the engine,
   * requests and all: past its last write it starts nothing, records
   * nothing and speaks to no window, or it would run the queue beside the
   * page that came after it and write over that page's list.
   */
  let retired = false
  function retire(event: PageTransitionEvent): void {
    if (event.persisted) return
    retired = true
    queueWrite.dispose()
    options.onLeft()
  }
  window.addEventListener('pagehide', retire)

  onScopeDispose(() => {
    window.removeEventListener('pagehide', retire)
    document.removeEventListener('visibilitychange', goOnIfShown)
    stopLeaving()
    queueWrite.dispose()
    if (closingCalledOff !== null) clearTimeout(closingCalledOff)
  })

  return {
    storageFailure,
    /** The list changed: it is written soon. */
    changed: () => queueWrite.changed(),
    failedLately,
    starts,
    storesUnfinished,
    /** Whether a row may start: not once the page is on its way out. */
    mayStart: () => !retired && !closing,
    /** Whether the page has been left: its rows' steps end where they are. */
    left: () => retired,
  }
}
