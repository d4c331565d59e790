// The desktop download queue: persisted in local storage, three downloads at
// a time into one folder per pack, a readme per pack folder, tags written
// into every saved file. A change costs the same whatever the queue's
// length: a whole pack is queued in one change, a row's progress touches
// that row, and the stored list is written from plain records a few times a
// second at most.
import { defineStore } from 'pinia'
import { computed, onScopeDispose, reactive, ref, shallowRef, toRaw, watch } from 'vue'
import { invoke, isDesktopShell, isPageWindow } from '@/core/bridge'
import { settings } from '@/core/settings'
import type { ShownGateError } from '@/catalogue/download'
import { useSampleStore } from '@/catalogue/sampleStore'
import { coalescedWrite, flushWhenLeaving } from './coalescedWrite'
import { getFileAdapter } from './file-adapter'
import { createGateReports } from './gateReports'
import { requestRowLink } from './link'
import { packFolderPath } from './names'
import {
  CONCURRENCY,
  DOWNLOAD_FOLDER_KEY,
  QUEUE_PERSIST_KEY,
  QUEUE_WRITE_INTERVAL_MS,
  addNameClaim,
  chooseFileName,
  downloadedSamples,
  countStatuses,
  indexNameClaims,
  isActive,
  packDownloadStatus,
  parseStoredQueue,
  readmeText,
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

function writeStorage(key: string, value: string | null): void {
  try {
    if (value === null) localStorage.removeItem(key)
    else localStorage.setItem(key, value)
  } catch {
    // A full or refused storage only costs the history after a restart.
  }
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error)
}

export const useDownloadStore = defineStore('download', () => {
  const queue = ref<DownloadQueueItem[]>(parseStoredQueue(readStorage(QUEUE_PERSIST_KEY), !isPageWindow))
  /**
   * In a second window of the app's pages the first window owns the stored
   * list: this one shows it as the first window writes it, runs only the rows
   * it queued itself and stores nothing, so no download runs twice and
   * neither window overwrites the other's list.
   */
  const ownRows = isPageWindow ? new WeakSet<DownloadQueueItem>() : null
  const isMine = (row: DownloadQueueItem) => ownRows === null || ownRows.has(toRaw(row))
  const downloadFolder = ref<string | null>(readStorage(DOWNLOAD_FOLDER_KEY))

  /** The list without its reactive layer: for scans and the stored text, which no view follows. */
  function rows(): DownloadQueueItem[] {
    return toRaw(queue.value)
  }

  const queueWrite = coalescedWrite(() => {
    if (!isPageWindow) writeStorage(QUEUE_PERSIST_KEY, JSON.stringify(rows().map((item) => toRaw(item))))
  }, QUEUE_WRITE_INTERVAL_MS)
  function followFirstWindow(event: StorageEvent): void {
    if (event.key !== QUEUE_PERSIST_KEY) return
    const own = rows().filter(isMine)
    const ownIds = new Set(own.map((item) => item.id))
    queue.value = [...own, ...parseStoredQueue(event.newValue, false).filter((item) => !ownIds.has(item.id))]
  }
  if (isPageWindow) window.addEventListener('storage', followFirstWindow)
  const stopLeaving = flushWhenLeaving(() => queueWrite.flush())
  onScopeDispose(() => {
    if (isPageWindow) window.removeEventListener('storage', followFirstWindow)
    stopLeaving()
    queueWrite.dispose()
    if (pumpStart !== null) clearTimeout(pumpStart)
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
  const gateReports = createGateReports()

  function sameItem(a: DownloadQueueItem, b: DownloadQueueItem): boolean {
    return toRaw(a) === toRaw(b)
  }

  function newest(id: string): DownloadQueueItem | undefined {
    return queue.value.find((item) => item.id === id)
  }

  /** The one row an action is about. */
  function targetItem(target: ItemTarget): DownloadQueueItem | undefined {
    if (typeof target === 'string') return newest(target)
    return queue.value.find((item) => sameItem(item, target))
  }

  function sampleBusy(sampleId: string): boolean {
    return rows().some((item) => item.sampleId === sampleId && isActive(item))
  }

  function enqueue(entry: DownloadEntry): void {
    enqueueMany([entry])
  }

  /**
   * Each entry as `enqueue` would take it, in order (the last ends up
   * first), put in front of the list in one change.
   */
  function enqueueMany(entries: readonly DownloadEntry[]): void {
    const busy = new Set(rows().filter(isActive).map((item) => item.sampleId))
    const added: DownloadQueueItem[] = []
    const addedAt = Date.now()
    for (const entry of entries) {
      if (busy.has(entry.sampleId)) continue
      busy.add(entry.sampleId)
      const item: DownloadQueueItem = { ...entry, status: 'queued', progress: 0, addedAt }
      ownRows?.add(item)
      added.push(item)
    }
    if (added.length === 0) return
    queue.value = [...added.reverse(), ...rows()]
    startPump()
  }

  function removeWhere(drop: (item: DownloadQueueItem) => boolean): void {
    queue.value = rows().filter((item) => !drop(item))
  }

  /** Removes a row that has not started; a running download cannot be cancelled. */
  function cancelItem(target: ItemTarget): void {
    const item = targetItem(target)
    if (item?.status !== 'queued') return
    if (typeof target === 'string') removeWhere((other) => other.id === target)
    else removeWhere((other) => sameItem(other, item))
  }

  function removeItem(target: ItemTarget): void {
    if (typeof target === 'string') removeWhere((item) => item.id === target)
    else removeWhere((item) => sameItem(item, target))
  }

  function clearAll(): void {
    removeWhere((item) => !isActive(item))
  }

  function retryItem(target: ItemTarget): void {
    const item = targetItem(target)
    if (item?.status !== 'error' || sampleBusy(item.sampleId)) return
    delete item.error
    ownRows?.add(toRaw(item))
    update(item, { status: 'queued', progress: 0 })
    startPump()
  }

  async function revealInFolder(target: ItemTarget): Promise<void> {
    if (!isDesktopShell) return
    const path = targetItem(target)?.savedPath
    if (!path) return
    try {
      await invoke('reveal_in_folder', { path })
    } catch (error) {
      console.warn('[download] revealInFolder failed:', error)
    }
  }

  function pickDownloadFolder(): Promise<string | null> {
    if (!isDesktopShell) return Promise.resolve(null)
    folderPrompt ??= (async () => {
      const picked = await (await getFileAdapter()).openDirectory()
      if (picked) downloadFolder.value = picked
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
    const saved = await adapter.saveFile(url, holdName(item, packFolder), packFolder)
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
      console.warn('[download] write_audio_metadata failed:', error)
    }
  }

  /** A refused link says why, as the browser's download does; "Скачать снова" retries this row. */
  function explainRefusal(item: DownloadQueueItem, gate: ShownGateError): void {
    gateReports.refused(item, rows(), gate, () => retryItem(item))
  }

  /** The steps of one row; `ended` runs in the same turn as the row's last change. */
  async function processItem(row: DownloadQueueItem, ended: () => void): Promise<void> {
    try {
      // The row itself, not the newest of its id: an older row may be the one retried.
      if (!rows().some((other) => sameItem(other, row))) return
      const item = reactive(toRaw(row))
      update(item, { status: 'downloading', progress: 0 })
      // The rows of a group take their names in list order before anything is
      // awaited, so a run cut off and started again names every file as before
      // (samples whose names come out alike included).
      if (isDesktopShell && downloadFolder.value) holdName(item, packFolderPath(downloadFolder.value, item.packTitle))
      try {
        const url = await requestRowLink(item.sampleId, (gate) => explainRefusal(item, gate))
        if (isDesktopShell) await saveIntoPackFolder(item, url)
        else await (await getFileAdapter()).saveFile(url, item.filename)
        update(item, { status: 'done', progress: 100 })
      } catch (error) {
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
    pumpStart ??= setTimeout(() => {
      pumpStart = null
      void pumpQueue()
    }, 0)
  }

  function freeSlots(): number {
    return CONCURRENCY - rows().filter((item) => item.status === 'downloading' && isMine(item)).length
  }

  /**
   * Starts the next group, newest first, and calls `then` once all of it
   * has ended (a slot freed early waits for the rest of its group). False
   * when nothing is left to take.
   */
  function startGroup(then: () => void): boolean {
    const group = rows()
      .filter((item) => item.status === 'queued' && isMine(item))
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
    if (pumping) return pumping
    let stopped = () => {}
    const running = (pumping = new Promise<void>((resolve) => (stopped = resolve)))
    const next = () => {
      if (startGroup(next)) return
      pumping = null
      stopped()
      if (freeSlots() > 0 && rows().some((item) => item.status === 'queued' && isMine(item))) startPump()
    }
    next()
    return running
  }

  if (rows().some((item) => item.status === 'queued')) startPump()

  return {
    queue,
    downloadFolder,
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
