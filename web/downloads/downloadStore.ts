// The desktop download queue: persisted in local storage, three downloads at
// a time into one folder per pack, a readme per pack folder, tags written
// into every saved file. A change costs the same whatever the queue's
// length: a whole pack is queued in one change, a row's progress touches
// that row, and the stored list is written from plain records a few times a
// second at most, within the storage's budget.
//
// The app has one queue whatever its windows: the first window runs and
// stores it; a second window of the app's pages shows the list the first
// publishes and hands its actions over (queueLink).
//
// The store itself is the reactive list, its counts and the routing of each
// action; the work is in its parts: the stored list and the page's leaving
// (storedList), the runner (queueRunner), the list's actions (queueActions),
// the folder (downloadFolder), the refusals explained (gateReports) and the
// window's download dialogs, one at a time (dialogTurns).
import { defineStore, getActivePinia } from 'pinia'
import { computed, onScopeDispose, reactive, ref, shallowRef, toRaw, watch } from 'vue'
import { invoke, isDesktopShell, isPageWindow } from '@/core/bridge'
import type { ShownGateError } from '@/catalogue/download'
import { useSampleStore } from '@/catalogue/sampleStore'
import { createDialogTurns, useNotQueuedNote } from './dialogTurns'
import { useDownloadFolder } from './downloadFolder'
import { createGateExplainer, createGateReports } from './gateReports'
import { linkQueueFollower, linkQueueOwner, rowKey, type ActionOutcome, type RefusalRetry, type RowTarget } from './queueLink'
import { countStatuses, downloadedSamples, packDownloadStatus } from './queue'
import { useQueueActions } from './queueActions'
import { useQueueRunner } from './queueRunner'
import { loadStoredList, useStoredList } from './storedList'
import type { DownloadEntry, DownloadQueueItem, ItemTarget, PackDownloadStatus } from './types'

export { LINK_FAILED } from './link'
export { NO_FOLDER, SAVE_FAILED } from './queueRunner'

export const useDownloadStore = defineStore('download', () => {
  // Callbacks from the channel run outside any store action: they name this app's stores.
  const pinia = getActivePinia()
  const samples = () => useSampleStore(pinia)
  /** A second window of the app's pages: the first window runs the queue. */
  const follows = isDesktopShell && isPageWindow
  const queue = ref<DownloadQueueItem[]>(loadStoredList(!follows))
  /** The file "Показать в папке" could not show, and why; the window says so. */
  const revealFailure = ref<{ path: string; reason: string } | null>(null)
  // The window's download dialogs, one at a time: a refusal explained, and
  // what was asked for and not queued since the stored list could not keep it.
  const notQueued = ref<string | null>(null)
  const turns = createDialogTurns(() => samples().downloadGateError !== null || notQueued.value !== null)
  const note = useNotQueuedNote(notQueued, turns)
  const explainer = createGateExplainer(samples, turns, retryRefused)

  /** The list without its reactive layer: for scans and the stored text, which no view follows. */
  function rows(): DownloadQueueItem[] {
    return toRaw(queue.value)
  }

  const list = useStoredList(rows, {
    writes: !follows,
    onLeft: closeLinks,
    onResumed: () => {
      changed()
      runner.startPump()
    },
  })
  const { downloadFolder, pickDownloadFolder, ensureDownloadFolder } = useDownloadFolder((path) =>
    // Before anything this window hands over, which may need it at once.
    followerLink?.act({ op: 'folder', path }),
  )

  const gateReports = createGateReports(explainer, retryOnEnd)
  const actions = useQueueActions({
    queue,
    rows,
    update,
    startPump: () => runner.startPump(),
    storesUnfinished: list.storesUnfinished,
    reports: gateReports,
    setFolder: (path) => (downloadFolder.value = path),
  })
  const runner = useQueueRunner({
    rows,
    update,
    list,
    folder: () => downloadFolder.value,
    ensureFolder: ensureDownloadFolder,
    refused: explainRefusal,
    ended: gateReports.ended,
  })

  const ownerLink = isDesktopShell && !follows ? linkQueueOwner(rows, actions.apply) : null
  const followerLink = follows
    ? linkQueueFollower(
        (published) => (queue.value = published),
        // A refusal of a row this (second) window asked for.
        (gate, packId) => explainer.explain(packId, gate),
        note.tell,
      )
    : null
  function closeLinks(): void {
    ownerLink?.close()
    followerLink?.close()
  }
  onScopeDispose(closeLinks)

  /**
   * A refused link says why, as the browser's download does, in the window
   * that asked for the row; "Скачать снова" retries every row of the pack
   * in error for that refusal.
   */
  function explainRefusal(item: DownloadQueueItem, gate: ShownGateError): void {
    gateReports.refused(item, rows(), gate, () => ownerLink?.explainElsewhere(item, gate) ?? false)
  }

  /** A refusal's "Скачать снова" in this window: carried out here, or by the first window. */
  function retryRefused(what: RefusalRetry): void {
    if (followerLink) followerLink.act({ op: 'retry-refused', ...what })
    else tell(actions.retryRefused(what, null))
  }

  /** A row whose refusal came after its pack's "Скачать снова" was pressed, retried as it ends; what would not fit is said where the press was. */
  function retryOnEnd(row: DownloadQueueItem, pressedIn: string | null): void {
    const outcome = actions.retryRows([row])
    if (outcome.refused.length === 0) return
    if (pressedIn === null || !ownerLink?.tellElsewhere(pressedIn, outcome.refused)) tell(outcome)
  }

  /**
   * Bumped by every change: what is counted over the whole list follows
   * this one signal and reads the plain rows, rather than following every
   * field of every row.
   */
  const revision = shallowRef(0)

  function changed(): void {
    revision.value++
    list.changed()
    ownerLink?.changed()
  }

  // A new list (made here or set from outside) is a change; a change inside
  // one row is reported by `update`, so no watcher walks the whole list.
  watch(
    queue,
    () => {
      runner.listReplaced()
      changed()
    },
    { flush: 'sync' },
  )

  /** Changes one row: its views follow at once, the stored list soon after. */
  function update(item: DownloadQueueItem, change: Partial<DownloadQueueItem>): void {
    Object.assign(reactive(item), change)
    changed()
  }

  /** Items in each state (the Downloads page's tab counts). */
  const statusCounts = computed(() => {
    void revision.value
    return countStatuses(rows())
  })
  const activeCount = computed(() => statusCounts.value.queued + statusCounts.value.downloading)
  const hasActive = computed(() => activeCount.value > 0)

  /** How another window names the row an action is about. */
  function remoteTarget(target: ItemTarget | RowTarget): RowTarget {
    return typeof target === 'string' ? target : rowKey(target)
  }

  /** Says what was not queued, in this window. */
  function tell(outcome: ActionOutcome): void {
    note.tell(outcome.refused)
  }

  function enqueue(entry: DownloadEntry): void {
    enqueueMany([entry])
  }

  /**
   * Each entry as `enqueue` would take it, in order (the last ends up
   * first), put in front of the list in one change (in a second window: by
   * the first window).
   */
  function enqueueMany(entries: readonly DownloadEntry[]): void {
    if (followerLink) void handOver(entries)
    else tell(actions.addEntries(entries))
  }

  /**
   * A second window's entries go to the first window once a folder is
   * chosen, asked for here, in the window the user is looking at.
   */
  async function handOver(entries: readonly DownloadEntry[]): Promise<void> {
    if (!(await ensureDownloadFolder())) return
    followerLink?.act({ op: 'enqueue', entries: entries.map((entry) => ({ ...toRaw(entry) })) })
  }

  /** Removes a row that has not started; a running download cannot be cancelled. */
  function cancelItem(target: ItemTarget | RowTarget): void {
    if (followerLink) followerLink.act({ op: 'cancel', row: remoteTarget(target) })
    else actions.cancelItem(target)
  }

  function removeItem(target: ItemTarget | RowTarget): void {
    if (followerLink) followerLink.act({ op: 'remove', row: remoteTarget(target) })
    else actions.removeItem(target)
  }

  function clearAll(): void {
    if (followerLink) followerLink.act({ op: 'clear' })
    else actions.clearAll()
  }

  /** True when the row went back into the queue. */
  function retryItem(target: ItemTarget | RowTarget): boolean {
    if (followerLink) {
      followerLink.act({ op: 'retry', row: remoteTarget(target) })
      return false
    }
    const outcome = actions.retryItem(target)
    tell(outcome)
    return outcome.queued.length > 0
  }

  /** Shows the item's file in the file manager; `revealFailure` when that failed. */
  async function revealInFolder(target: ItemTarget): Promise<void> {
    if (!isDesktopShell) return
    const path = actions.targetItem(target)?.savedPath
    if (!path) return
    try {
      await invoke('reveal_in_folder', { path })
    } catch (error) {
      console.warn('[download] revealInFolder failed:', error)
      revealFailure.value = { path, reason: String(error) }
    }
  }

  /** `sampleTotal`: how many samples the pack has, null while unknown. */
  function getPackDownloadStatus(packId: string, sampleTotal: number | null): PackDownloadStatus {
    void revision.value
    return packDownloadStatus(rows(), packId, sampleTotal)
  }

  function isPackFullyDownloaded(packId: string, sampleTotal: number | null): boolean {
    return getPackDownloadStatus(packId, sampleTotal) === 'done'
  }

  /** Samples of the pack already downloaded, which a whole-pack download leaves out. */
  function downloadedSampleIds(packId: string): Set<string> {
    return downloadedSamples(rows(), packId)
  }

  function pumpQueue(): Promise<void> {
    return followerLink ? Promise.resolve() : runner.pumpQueue()
  }

  if (!followerLink && rows().some((item) => item.status === 'queued')) runner.startPump()

  return {
    queue,
    downloadFolder,
    storageFailure: list.storageFailure,
    notQueued,
    revealFailure,
    statusCounts,
    activeCount,
    hasActive,
    enqueue,
    enqueueMany,
    cancelItem,
    removeItem,
    clearAll,
    clearCompleted: clearAll,
    retryItem,
    revealInFolder,
    pickDownloadFolder,
    ensureDownloadFolder,
    getPackDownloadStatus,
    isPackFullyDownloaded,
    downloadedSampleIds,
    fileNameFor: runner.fileNameFor,
    pumpQueue,
  }
})
