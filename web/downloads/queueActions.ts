// The running queue's actions: add, retry, cancel, remove and clear, each
// answering what came of it, within the room the stored list has for
// unfinished rows; and a second window's actions, carried out here.
import { reactive, toRaw, type Ref } from 'vue'
import { refusedRows, type GateReports } from './gateReports'
import { isRow, type ActionOutcome, type QueueAction, type RefusalRetry, type RowTarget } from './queueLink'
import { fitsStoredList, isActive, unfinishedShare } from './queue'
import type { DownloadEntry, DownloadQueueItem, ItemTarget } from './types'

export const NOTHING: ActionOutcome = { queued: [], refused: [] }

export interface ActionParts {
  queue: Ref<DownloadQueueItem[]>
  rows(): readonly DownloadQueueItem[]
  update(item: DownloadQueueItem, change: Partial<DownloadQueueItem>): void
  startPump(): void
  /** Whether the stored list keeps the row as unfinished (see storedList). */
  storesUnfinished(item: DownloadQueueItem): boolean
  reports: Pick<GateReports, 'pressed'>
  setFolder(path: string): void
}

export type QueueActions = ReturnType<typeof useQueueActions>

export function useQueueActions(parts: ActionParts) {
  const { queue, rows, update } = parts

  function sameItem(a: DownloadQueueItem, b: DownloadQueueItem): boolean {
    return toRaw(a) === toRaw(b)
  }

  function newest(id: string): DownloadQueueItem | undefined {
    return queue.value.find((item) => item.id === id)
  }

  /** The one row an action is about. */
  function targetItem(target: ItemTarget | RowTarget): DownloadQueueItem | undefined {
    if (typeof target === 'string') return newest(target)
    // A row of this list, or a published copy of one: the same id and time.
    return queue.value.find((item) => isRow(item, target))
  }

  /**
   * Whether `added` may become unfinished beside the rows the stored list
   * keeps as unfinished (those that are, and those a leaving would store
   * so): it never drops them, so they must fit it together.
   */
  function fits(added: readonly DownloadQueueItem[]): boolean {
    const adding = new Set(added.map((item) => toRaw(item)))
    const kept = rows().filter((item) => !adding.has(item) && parts.storesUnfinished(item))
    return fitsStoredList(unfinishedShare(kept), unfinishedShare(added))
  }

  /**
   * Each entry as `enqueue` takes it, in order (the last ends up first),
   * put in front of the list in one change: the rows added, or none and
   * why (all of them would not fit the stored list beside the unfinished
   * rows).
   */
  function addEntries(entries: readonly DownloadEntry[]): ActionOutcome {
    const busy = new Set(rows().filter(isActive).map((item) => item.sampleId))
    const added: DownloadQueueItem[] = []
    const addedAt = Date.now()
    for (const entry of entries) {
      if (busy.has(entry.sampleId)) continue
      busy.add(entry.sampleId)
      const item: DownloadQueueItem = { ...entry, status: 'queued', progress: 0, addedAt }
      added.push(item)
    }
    if (added.length === 0) return NOTHING
    if (!fits(added)) return { queued: [], refused: added }
    queue.value = [...added.reverse(), ...rows()]
    parts.startPump()
    return { queued: added, refused: [] }
  }

  /** Puts the failed rows among `items` back into the queue, all of them or, when they would not fit, none. */
  function retryRows(items: readonly DownloadQueueItem[]): ActionOutcome {
    const busy = new Set(rows().filter(isActive).map((item) => item.sampleId))
    const listed = new Set(rows())
    const again: DownloadQueueItem[] = []
    for (const item of items) {
      if (item.status !== 'error' || busy.has(item.sampleId) || !listed.has(toRaw(item))) continue
      busy.add(item.sampleId)
      again.push(item)
    }
    if (again.length === 0) return NOTHING
    if (!fits(again)) return { queued: [], refused: again }
    for (const item of again) {
      delete reactive(item).error
      delete reactive(item).refusalCode
      update(item, { status: 'queued', progress: 0 })
    }
    parts.startPump()
    return { queued: again, refused: [] }
  }

  /** A refusal's "Скачать снова", pressed in window `pressedIn` (null: this one): every row of the pack it stopped. */
  function retryRefused(what: RefusalRetry, pressedIn: string | null): ActionOutcome {
    parts.reports.pressed(what, rows(), pressedIn)
    return retryRows(refusedRows(rows(), what))
  }

  function retryItem(target: ItemTarget | RowTarget): ActionOutcome {
    const item = targetItem(target)
    return item ? retryRows([item]) : NOTHING
  }

  function removeWhere(drop: (item: DownloadQueueItem) => boolean): void {
    queue.value = rows().filter((item) => !drop(item))
  }

  /** Removes a row that has not started; a running download cannot be cancelled. */
  function cancelItem(target: ItemTarget | RowTarget): void {
    const item = targetItem(target)
    if (item?.status !== 'queued') return
    if (typeof target === 'string') removeWhere((other) => other.id === target)
    else removeWhere((other) => sameItem(other, item))
  }

  function removeItem(target: ItemTarget | RowTarget): void {
    if (typeof target === 'string') removeWhere((item) => item.id === target)
    else {
      const item = targetItem(target)
      if (item) removeWhere((other) => sameItem(other, item))
    }
  }

  function clearAll(): void {
    removeWhere((item) => !isActive(item))
  }

  /** An action of the second window `from`, carried out here: the rows it queued, and those it could not queue. */
  function apply(action: QueueAction, from: string): ActionOutcome {
    switch (action.op) {
      case 'enqueue':
        return addEntries(action.entries)
      case 'cancel':
        cancelItem(action.row)
        return NOTHING
      case 'remove':
        removeItem(action.row)
        return NOTHING
      case 'retry':
        return retryItem(action.row)
      case 'retry-refused':
        return retryRefused({ packId: action.packId, codes: action.codes }, from)
      case 'clear':
        clearAll()
        return NOTHING
      case 'folder':
        parts.setFolder(action.path)
        return NOTHING
    }
  }

  return { targetItem, addEntries, retryRows, retryRefused, retryItem, cancelItem, removeItem, clearAll, apply }
}
