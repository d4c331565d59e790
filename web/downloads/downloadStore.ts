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
import { defineStore, getActivePinia } from 'pinia'
import { computed, onScopeDispose, reactive, ref, shallowRef, toRaw, watch } from 'vue'
import { invoke, isDesktopShell, isPageWindow } from '@/core/bridge'
import { settings } from '@/core/settings'
import type { ShownGateError } from '@/catalogue/download'
import { useSampleStore } from '@/catalogue/sampleStore'
import { coalescedWrite, flushWhenLeaving } from './coalescedWrite'
import {
  isRow,
  linkQueueFollower,
  linkQueueOwner,
  rowKey,
  type ActionOutcome,
  type QueueAction,
  type RowKey,
  type RowTarget,
} from './queueLink'
import { getFileAdapter } from './file-adapter'
import { createGateExplainer, createGateReports } from './gateReports'
import { LinkFailure, requestRowLink } from './link'
import { packFolderPath } from './names'
import {
  CONCURRENCY,
  DOWNLOAD_FOLDER_KEY,
  QUEUE_PERSIST_KEY,
  QUEUE_WRITE_INTERVAL_MS,
  LEAVING_CUT_OFF_MS,
  LEAVE_CALLED_OFF_MS,
  addNameClaim,
  storedQueueText,
  chooseFileName,
  downloadedSamples,
  countStatuses,
  fitsStoredList,
  indexNameClaims,
  isActive,
  notQueuedWhat,
  packDownloadStatus,
  parseStoredQueue,
  readmeText,
  unfinished,
  unfinishedShare,
  type NameClaim,
  type NameIndex,
} from './queue'
import type { DownloadEntry, DownloadQueueItem, ItemTarget, PackDownloadStatus } from './types'

export { LINK_FAILED } from './link'
export const NO_FOLDER = 'Папка для скачивания не выбрана'
export const SAVE_FAILED = 'Ошибка сохранения файла'

/** A failure whose text the row shows as it is. */
class ItemFailure extends Error {}

function readStorage(key: string): string | null {
  try {
    return localStorage.getItem(key)
  } catch {
    return null
  }
}

/** Why the write failed, or null when it was written. */
function writeStorage(key: string, value: string | null): string | null {
  try {
    if (value === null) localStorage.removeItem(key)
    else localStorage.setItem(key, value)
    return null
  } catch (error) {
    return errorText(error)
  }
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error)
}

export const useDownloadStore = defineStore('download', () => {
  // Callbacks from the channel run outside any store action: they name this app's stores.
  const pinia = getActivePinia()
  const samples = () => useSampleStore(pinia)
  /** A second window of the app's pages: the first window runs the queue. */
  const follows = isDesktopShell && isPageWindow
  const queue = ref<DownloadQueueItem[]>(parseStoredQueue(readStorage(QUEUE_PERSIST_KEY), !follows))
  const downloadFolder = ref<string | null>(readStorage(DOWNLOAD_FOLDER_KEY))
  /** The file "Показать в папке" could not show, and why; the window says so. */
  const revealFailure = ref<{ path: string; reason: string } | null>(null)
  /** Why the stored list could not be written; the user is told once a run. */
  const storageFailure = ref<string | null>(null)
  let storageFailureTold = false
  /** What was asked for and not queued, since the stored list could not keep it; the window says so. */
  const notQueued = ref<string | null>(null)

  /** The list without its reactive layer: for scans and the stored text, which no view follows. */
  function rows(): DownloadQueueItem[] {
    return toRaw(queue.value)
  }

  /**
   * Rows whose download or tag write failed lately, and when. The engine
   * cuts a page's requests off when a new load starts, before the page hears
   * that it is going, so such a failure may be the leaving itself.
   */
  const lateFailures = new WeakMap<DownloadQueueItem, number>()
  function failedLately(item: DownloadQueueItem): void {
    lateFailures.set(toRaw(item), Date.now())
  }

  /**
   * Once the page is on its way out (its last write done), it starts no
   * more rows: what it fetched after that write would be fetched again by
   * the next page. A leave that does not happen after all is called off.
   */
  let closing = false
  let closingCalledOff: ReturnType<typeof setTimeout> | null = null
  function stopStarting(): void {
    closing = true
    if (closingCalledOff !== null) clearTimeout(closingCalledOff)
    closingCalledOff = setTimeout(() => {
      closingCalledOff = null
      if (retired) return
      closing = false
      changed()
      startPump()
    }, LEAVE_CALLED_OFF_MS)
  }

  /**
   * Writes the stored list. On the way out (`leavingAt`), a row that failed
   * just before is stored unfinished, so the next page runs it again rather
   * than keep a failure, or a file without its tags, that the leaving made.
   */
  function storeQueue(leavingAt?: number): void {
    if (follows || retired) return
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

  const ownerLink = isDesktopShell && !follows ? linkQueueOwner(rows, applyAction) : null
  const followerExplainer = follows ? createGateExplainer(samples) : null
  const followerLink = follows
    ? linkQueueFollower(
        (published) => (queue.value = published),
        (gate, row) => explainHere(gate, row),
        (why) => (notQueued.value = why),
      )
    : null

  /** A refusal of a row this (second) window queued; its "Скачать снова" retries the rows that refusal stopped. */
  function explainHere(gate: ShownGateError, row: RowKey): void {
    const packId = queue.value.find((item) => isRow(item, row))?.packId ?? row.id
    followerExplainer?.explain(packId, gate, () => followerLink?.act({ op: 'retry-refused', row }))
  }

  // The folder chosen in another window is this one's too.
  function followFolder(event: StorageEvent): void {
    if (event.key === DOWNLOAD_FOLDER_KEY && event.newValue !== downloadFolder.value) downloadFolder.value = event.newValue
  }
  if (isDesktopShell) window.addEventListener('storage', followFolder)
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
    ownerLink?.close()
    followerLink?.close()
  }
  window.addEventListener('pagehide', retire)
  onScopeDispose(() => {
    window.removeEventListener('storage', followFolder)
    window.removeEventListener('pagehide', retire)
    stopLeaving()
    queueWrite.dispose()
    ownerLink?.close()
    followerLink?.close()
    if (pumpStart !== null) clearTimeout(pumpStart)
    if (closingCalledOff !== null) clearTimeout(closingCalledOff)
  })

  /** Names the saved rows' files hold, per folder; made again when the list is replaced. */
  let savedNames: NameIndex | null = null

  /**
   * Bumped by every change: what is counted over the whole list follows
   * this one signal and reads the plain rows, rather than following every
   * field of every row.
   */
  const revision = shallowRef(0)

  function changed(): void {
    revision.value++
    queueWrite.changed()
    ownerLink?.changed()
  }

  // A new list (made here or set from outside) is a change; a change inside
  // one row is reported by `update`, so no watcher walks the whole list.
  watch(
    queue,
    () => {
      savedNames = null
      changed()
    },
    { flush: 'sync' },
  )
  watch(downloadFolder, (folder) => writeStorage(DOWNLOAD_FOLDER_KEY, folder), { flush: 'sync' })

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

  /** Pack folders that got their readme in this run. */
  const readmeWritten = new Set<string>()
  /** Paths chosen by items still downloading, so a parallel item never takes them. */
  const reserved = new Map<DownloadQueueItem, NameClaim>()
  /** The running pump, settled when it stops; the start asked for. */
  let pumping: Promise<void> | null = null
  let pumpStart: ReturnType<typeof setTimeout> | null = null
  /** One folder prompt at a time: items that need a folder together share it. */
  let folderPrompt: Promise<string | null> | null = null
  const gateReports = createGateReports((stopped) => tell(retryRows(stopped)), samples)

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

  /** How another window names the row an action is about. */
  function remoteTarget(target: ItemTarget | RowTarget): RowTarget {
    return typeof target === 'string' ? target : rowKey(target)
  }

  const NOTHING: ActionOutcome = { queued: [], refused: null }

  /** An action of a second window, carried out here: the rows it queued, and what it could not queue. */
  function applyAction(action: QueueAction): ActionOutcome {
    switch (action.op) {
      case 'enqueue':
        return addEntries(action.entries)
      case 'cancel':
        cancelItem(action.row)
        return NOTHING
      case 'remove':
        removeItem(action.row)
        return NOTHING
      case 'retry': {
        const item = targetItem(action.row)
        return item ? retryRows([item]) : NOTHING
      }
      case 'retry-refused': {
        const item = targetItem(action.row)
        return item ? retryRows(gateReports.refusalRetried(item)) : NOTHING
      }
      case 'clear':
        clearAll()
        return NOTHING
      case 'folder':
        downloadFolder.value = action.path
        return NOTHING
    }
  }

  /** Says what was not queued, in this window. */
  function tell(outcome: ActionOutcome): void {
    if (outcome.refused !== null) notQueued.value = outcome.refused
  }

  /**
   * Whether `rows` may become unfinished beside those that are: the stored
   * list keeps every unfinished row, so they must fit it together. Else
   * what the window says was not queued.
   */
  function refusalToQueue(added: readonly DownloadQueueItem[]): string | null {
    if (fitsStoredList(unfinishedShare(rows().filter(isActive)), unfinishedShare(added))) return null
    return notQueuedWhat(added)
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
    else tell(addEntries(entries))
  }

  /**
   * `enqueueMany` of the running queue: the rows added, or none and why
   * (all of them would not fit the stored list beside the unfinished rows).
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
    const refused = refusalToQueue(added)
    if (refused !== null) return { queued: [], refused }
    queue.value = [...added.reverse(), ...rows()]
    startPump()
    return { queued: added, refused: null }
  }

  /**
   * A second window's entries go to the first window once a folder is
   * chosen, asked for here, in the window the user is looking at.
   */
  async function handOver(entries: readonly DownloadEntry[]): Promise<void> {
    if (!(await ensureDownloadFolder())) return
    followerLink?.act({ op: 'enqueue', entries: entries.map((entry) => ({ ...toRaw(entry) })) })
  }

  function removeWhere(drop: (item: DownloadQueueItem) => boolean): void {
    queue.value = rows().filter((item) => !drop(item))
  }

  /** Removes a row that has not started; a running download cannot be cancelled. */
  function cancelItem(target: ItemTarget | RowTarget): void {
    if (followerLink) return followerLink.act({ op: 'cancel', row: remoteTarget(target) })
    const item = targetItem(target)
    if (item?.status !== 'queued') return
    if (typeof target === 'string') removeWhere((other) => other.id === target)
    else removeWhere((other) => sameItem(other, item))
  }

  function removeItem(target: ItemTarget | RowTarget): void {
    if (followerLink) return followerLink.act({ op: 'remove', row: remoteTarget(target) })
    if (typeof target === 'string') removeWhere((item) => item.id === target)
    else {
      const item = targetItem(target)
      if (item) removeWhere((other) => sameItem(other, item))
    }
  }

  function clearAll(): void {
    if (followerLink) return followerLink.act({ op: 'clear' })
    removeWhere((item) => !isActive(item))
  }

  /** True when the row went back into the queue. */
  function retryItem(target: ItemTarget | RowTarget): boolean {
    if (followerLink) {
      followerLink.act({ op: 'retry', row: remoteTarget(target) })
      return false
    }
    const item = targetItem(target)
    if (!item) return false
    const outcome = retryRows([item])
    tell(outcome)
    return outcome.queued.length > 0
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
    const refused = refusalToQueue(again)
    if (refused !== null) return { queued: [], refused }
    for (const item of again) {
      delete reactive(item).error
      update(item, { status: 'queued', progress: 0 })
    }
    startPump()
    return { queued: again, refused: null }
  }

  /** Shows the item's file in the file manager; `revealFailure` when that failed. */
  async function revealInFolder(target: ItemTarget): Promise<void> {
    if (!isDesktopShell) return
    const path = targetItem(target)?.savedPath
    if (!path) return
    try {
      await invoke('reveal_in_folder', { path })
    } catch (error) {
      console.warn('[download] revealInFolder failed:', error)
      revealFailure.value = { path, reason: String(error) }
    }
  }

  function pickDownloadFolder(): Promise<string | null> {
    if (!isDesktopShell) return Promise.resolve(null)
    folderPrompt ??= (async () => {
      const picked = await (await getFileAdapter()).openDirectory()
      if (picked) {
        downloadFolder.value = picked
        // Before anything this window hands over, which may need it at once.
        followerLink?.act({ op: 'folder', path: picked })
      }
      return picked
    })().finally(() => {
      folderPrompt = null
    })
    return folderPrompt
  }

  async function ensureDownloadFolder(): Promise<string | null> {
    if (!isDesktopShell) return null
    return downloadFolder.value ?? pickDownloadFolder()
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

  async function writePackReadme(packFolder: string, packTitle: string): Promise<void> {
    if (readmeWritten.has(packFolder)) return
    readmeWritten.add(packFolder)
    try {
      const bytes = new TextEncoder().encode(readmeText(settings.siteUrl, packTitle, new Date()))
      await (await getFileAdapter()).writeFile(`${packFolder}/readme.txt`, bytes)
    } catch (error) {
      console.warn('[download] readme.txt not written:', error)
    }
  }

  function savedNameIndex(): NameIndex {
    savedNames ??= indexNameClaims(
      rows().flatMap((item) => (item.savedPath ? [{ sampleId: item.sampleId, path: item.savedPath }] : [])),
    )
    return savedNames
  }

  /** The name a sample gets in a pack folder, clear of other samples' files (saved or being saved). */
  function fileNameFor(packFolder: string, sampleId: string, filename: string): string {
    return chooseFileName(packFolder, sampleId, filename, savedNameIndex(), indexNameClaims([...reserved.values()]))
  }

  /** Holds the name a row's file gets in a pack folder until the row ends; a name it holds there already stays. */
  function holdName(item: DownloadQueueItem, packFolder: string): string {
    const filename = fileNameFor(packFolder, item.sampleId, item.filename)
    reserved.set(toRaw(item), { sampleId: item.sampleId, path: `${packFolder}/${filename}` })
    return filename
  }

  async function saveIntoPackFolder(item: DownloadQueueItem, url: string): Promise<void> {
    const folder = await ensureDownloadFolder()
    if (!folder) throw new ItemFailure(NO_FOLDER)
    const packFolder = packFolderPath(folder, item.packTitle)
    const adapter = await getFileAdapter()
    await adapter.createDir(packFolder)
    await writePackReadme(packFolder, item.packTitle)
    stillHere()
    const saved = await adapter.saveFile(url, holdName(item, packFolder), packFolder)
    stillHere()
    if (!saved) throw new ItemFailure(SAVE_FAILED)
    update(item, { savedPath: saved })
    if (savedNames) addNameClaim(savedNames, { sampleId: item.sampleId, path: saved })
    try {
      await invoke('write_audio_metadata', {
        filePath: item.savedPath,
        title: item.title,
        artist: item.packTitle,
        sampleId: item.sampleId,
      })
    } catch (error) {
      failedLately(item)
      console.warn('[download] write_audio_metadata failed:', error)
    }
  }

  /**
   * A refused link says why, as the browser's download does, in the window
   * that asked for the row; "Скачать снова" retries this row.
   */
  function explainRefusal(item: DownloadQueueItem, gate: ShownGateError): void {
    gateReports.refused(item, rows(), gate, () => ownerLink?.explainElsewhere(item, gate) ?? false)
  }

  /** Ends a row's steps once the page has been left. */
  function stillHere(): void {
    if (retired) throw new ItemFailure('page left')
  }

  /** The steps of one row; `ended` runs in the same turn as the row's last change. */
  async function processItem(row: DownloadQueueItem, ended: () => void): Promise<void> {
    try {
      // The row itself, not the newest of its id: an older row may be the one retried.
      if (!rows().some((other) => sameItem(other, row))) return
      const item = reactive(toRaw(row))
      // A failure of an earlier run of the row is no cut-off of this one.
      lateFailures.delete(toRaw(row))
      update(item, { status: 'downloading', progress: 0 })
      // The rows of a group take their names in list order before anything is
      // awaited, so a run cut off and started again names every file as before
      // (samples whose names come out alike included).
      if (isDesktopShell && downloadFolder.value) holdName(item, packFolderPath(downloadFolder.value, item.packTitle))
      try {
        const url = await requestRowLink(item.sampleId, (gate) => explainRefusal(item, gate))
        stillHere()
        if (isDesktopShell) await saveIntoPackFolder(item, url)
        else await (await getFileAdapter()).saveFile(url, item.filename)
        update(item, { status: 'done', progress: 100 })
      } catch (error) {
        if (retired) return
        // The service's answer (a refusal) and a cancelled folder prompt are
        // no cut-off; a request or host call that failed may be.
        if (!(error instanceof LinkFailure) && errorText(error) !== NO_FOLDER) failedLately(item)
        update(item, { status: 'error', error: errorText(error) })
      }
    } finally {
      reserved.delete(toRaw(row))
      gateReports.ended(row)
      ended()
    }
  }

  /**
   * Starts the pump in a task of its own: after the caller's changes are all
   * made (a batch goes in one group), and with a chance for the page to draw
   * them first, so a whole pack arriving and its first downloads starting do
   * not weigh on one frame together.
   */
  function startPump(): void {
    if (retired || closing) return
    pumpStart ??= setTimeout(() => {
      pumpStart = null
      void pumpQueue()
    }, 0)
  }

  function freeSlots(): number {
    return CONCURRENCY - rows().filter((item) => item.status === 'downloading').length
  }

  /**
   * Starts the next group, newest first, and calls `then` once all of it
   * has ended (a slot freed early waits for the rest of its group). False
   * when nothing is left to take.
   */
  function startGroup(then: () => void): boolean {
    if (retired || closing) return false
    const group = rows()
      .filter((item) => item.status === 'queued')
      .slice(0, Math.max(freeSlots(), 0))
    let running = group.length
    for (const row of group) void processItem(row, () => --running === 0 && then())
    return group.length > 0
  }

  /**
   * Runs groups until none is left; settles when it stops. Each group starts
   * in the same turn as the last row of the one before ends, so no view ever
   * sees a pack idle between two of its groups.
   */
  function pumpQueue(): Promise<void> {
    if (followerLink) return Promise.resolve()
    if (pumping) return pumping
    let stopped = () => {}
    const running = (pumping = new Promise<void>((resolve) => (stopped = resolve)))
    const next = () => {
      if (startGroup(next)) return
      pumping = null
      stopped()
      if (freeSlots() > 0 && rows().some((item) => item.status === 'queued')) startPump()
    }
    next()
    return running
  }

  if (!followerLink && rows().some((item) => item.status === 'queued')) startPump()

  return {
    queue,
    downloadFolder,
    storageFailure,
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
    fileNameFor,
    pumpQueue,
  }
})
