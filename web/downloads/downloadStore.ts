// The desktop download queue: persisted in local storage, three downloads at
// a time into one folder per pack, a readme per pack folder, tags written
// into every saved file.
import { defineStore } from 'pinia'
import { computed, ref, toRaw, watch } from 'vue'
import { invoke, isDesktopShell } from '@/core/bridge'
import { settings } from '@/core/settings'
import type { ShownGateError } from '@/catalogue/download'
import { useSampleStore } from '@/catalogue/sampleStore'
import { getFileAdapter } from './file-adapter'
import { createGateReports } from './gateReports'
import { requestLink } from './link'
import { packFolderPath } from './names'
import {
  CONCURRENCY,
  DOWNLOAD_FOLDER_KEY,
  QUEUE_PERSIST_KEY,
  chooseFileName,
  downloadedSamples,
  isActive,
  packDownloadStatus,
  parseStoredQueue,
  readmeText,
  type NameClaim,
} from './queue'
import type { DownloadEntry, DownloadQueueItem, ItemTarget, PackDownloadStatus } from './types'

export const LINK_FAILED = 'Не удалось получить ссылку'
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
  const queue = ref<DownloadQueueItem[]>(parseStoredQueue(readStorage(QUEUE_PERSIST_KEY)))
  const downloadFolder = ref<string | null>(readStorage(DOWNLOAD_FOLDER_KEY))

  // Synchronous, so the stored list never lags behind a state the page shows.
  watch(queue, (items) => writeStorage(QUEUE_PERSIST_KEY, JSON.stringify(items)), { deep: true, flush: 'sync' })
  watch(downloadFolder, (folder) => writeStorage(DOWNLOAD_FOLDER_KEY, folder), { flush: 'sync' })

  const activeCount = computed(() => queue.value.filter(isActive).length)
  const hasActive = computed(() => activeCount.value > 0)

  /** Pack folders that got their readme in this run. */
  const readmeWritten = new Set<string>()
  /** Paths chosen by items still downloading, so a parallel item never takes them. */
  const reserved = new Map<DownloadQueueItem, NameClaim>()
  let pumping = false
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
    return queue.value.some((item) => item.sampleId === sampleId && isActive(item))
  }

  function enqueue(entry: DownloadEntry): void {
    if (sampleBusy(entry.sampleId)) return
    queue.value.unshift({ ...entry, status: 'queued', progress: 0, addedAt: Date.now() })
    startPump()
  }

  function enqueueMany(entries: readonly DownloadEntry[]): void {
    for (const entry of entries) enqueue(entry)
  }

  function removeWhere(drop: (item: DownloadQueueItem) => boolean): void {
    queue.value = queue.value.filter((item) => !drop(item))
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
    item.status = 'queued'
    item.progress = 0
    delete item.error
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
    return packDownloadStatus(queue.value, packId, sampleTotal)
  }

  function isPackFullyDownloaded(packId: string, sampleTotal: number | null): boolean {
    return getPackDownloadStatus(packId, sampleTotal) === 'done'
  }

  /** Samples of the pack already downloaded, which a whole-pack download leaves out. */
  function downloadedSampleIds(packId: string): Set<string> {
    return downloadedSamples(queue.value, packId)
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

  /** Files of other samples (saved or being saved), for the name choice. */
  function nameClaims(): NameClaim[] {
    const saved = queue.value
      .filter((item) => item.savedPath)
      .map((item) => ({ sampleId: item.sampleId, path: item.savedPath! }))
    return [...saved, ...reserved.values()]
  }

  /** The name a sample gets in a pack folder, clear of other samples' files. */
  function fileNameFor(packFolder: string, sampleId: string, filename: string): string {
    return chooseFileName(packFolder, sampleId, filename, nameClaims())
  }

  async function saveIntoPackFolder(item: DownloadQueueItem, url: string): Promise<void> {
    const folder = await ensureDownloadFolder()
    if (!folder) throw new ItemFailure(NO_FOLDER)
    const packFolder = packFolderPath(folder, item.packTitle)
    const adapter = await getFileAdapter()
    await adapter.createDir(packFolder)
    await writePackReadme(packFolder, item.packTitle)
    const filename = fileNameFor(packFolder, item.sampleId, item.filename)
    reserved.set(toRaw(item), { sampleId: item.sampleId, path: `${packFolder}/${filename}` })
    try {
      const saved = await adapter.saveFile(url, filename, packFolder)
      if (!saved) throw new ItemFailure(SAVE_FAILED)
      item.savedPath = saved
    } finally {
      reserved.delete(toRaw(item))
    }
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
    if (gateReports.shouldExplain(item, queue.value)) useSampleStore().showDownloadGate(gate, () => retryItem(item))
  }

  async function processItem(item: DownloadQueueItem): Promise<void> {
    // The row itself, not the newest of its id: an older row may be the one retried.
    if (!queue.value.some((other) => sameItem(other, item))) return
    item.status = 'downloading'
    item.progress = 0
    try {
      const url = await requestLink(item.sampleId, (gate) => explainRefusal(item, gate))
      if (!url) throw new ItemFailure(LINK_FAILED)
      if (isDesktopShell) await saveIntoPackFolder(item, url)
      else await (await getFileAdapter()).saveFile(url, item.filename)
      item.status = 'done'
      item.progress = 100
    } catch (error) {
      item.status = 'error'
      item.error = errorText(error)
    }
  }

  /** Starts the pump once the caller's own changes are done (so a batch goes in one group). */
  function startPump(): void {
    queueMicrotask(() => void pumpQueue())
  }

  function freeSlots(): number {
    return CONCURRENCY - queue.value.filter((item) => item.status === 'downloading').length
  }

  async function pumpQueue(): Promise<void> {
    if (pumping) return
    pumping = true
    try {
      for (;;) {
        const group = queue.value.filter((item) => item.status === 'queued').slice(0, Math.max(freeSlots(), 0))
        if (group.length === 0) break
        // Whole groups: a slot freed early waits for the rest of its group.
        await Promise.all(group.map(processItem))
      }
    } finally {
      pumping = false
      if (freeSlots() > 0 && queue.value.some((item) => item.status === 'queued')) startPump()
    }
  }

  if (queue.value.some((item) => item.status === 'queued')) startPump()

  return {
    queue,
    downloadFolder,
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
