// Runs the queue: three rows at a time, newest first, a whole group before
// the next; one row's steps from its link to its tags; and the names its
// files take in their pack folders, clear of every other sample's file.
import { onScopeDispose, reactive, toRaw } from 'vue'
import { invoke, isDesktopShell } from '@/core/bridge'
import { settings } from '@/core/settings'
import type { ShownGateError } from '@/catalogue/download'
import { getFileAdapter } from './file-adapter'
import { LinkFailure, requestRowLink } from './link'
import { packFolderPath } from './names'
import {
  CONCURRENCY,
  addNameClaim,
  chooseFileName,
  indexNameClaims,
  readmeText,
  type NameClaim,
  type NameIndex,
} from './queue'
import { errorText, type StoredList } from './storedList'
import type { DownloadQueueItem } from './types'

export const NO_FOLDER = 'Папка для скачивания не выбрана'
export const SAVE_FAILED = 'Ошибка сохранения файла'

/** A failure whose text the row shows as it is. */
class ItemFailure extends Error {}

export interface RunnerParts {
  rows(): readonly DownloadQueueItem[]
  /** Changes one row where every view and the stored list see it. */
  update(item: DownloadQueueItem, change: Partial<DownloadQueueItem>): void
  list: Pick<StoredList, 'mayStart' | 'left' | 'failedLately' | 'starts'>
  /** The chosen folder, if any; and one asked for when there is none. */
  folder(): string | null
  ensureFolder(): Promise<string | null>
  /** A row's link was refused with `gate`. */
  refused(item: DownloadQueueItem, gate: ShownGateError): void
  /** A row's steps have ended, in the same turn as its last change. */
  ended(item: DownloadQueueItem): void
}

export type QueueRunner = ReturnType<typeof useQueueRunner>

export function useQueueRunner(parts: RunnerParts) {
  const { rows, update, list } = parts

  /** Names the saved rows' files hold, per folder; made again when the list is replaced. */
  let savedNames: NameIndex | null = null
  /** Pack folders that got their readme in this run. */
  const readmeWritten = new Set<string>()
  /** Paths chosen by items still downloading, so a parallel item never takes them. */
  const reserved = new Map<DownloadQueueItem, NameClaim>()
  /** The running pump, settled when it stops; the start asked for. */
  let pumping: Promise<void> | null = null
  let pumpStart: ReturnType<typeof setTimeout> | null = null
  onScopeDispose(() => {
    if (pumpStart !== null) clearTimeout(pumpStart)
  })

  function sameItem(a: DownloadQueueItem, b: DownloadQueueItem): boolean {
    return toRaw(a) === toRaw(b)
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
    const folder = await parts.ensureFolder()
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
      list.failedLately(item)
      console.warn('[download] write_audio_metadata failed:', error)
    }
  }

  /** Ends a row's steps once the page has been left. */
  function stillHere(): void {
    if (list.left()) throw new ItemFailure('page left')
  }

  /** The steps of one row; `ended` runs in the same turn as the row's last change. */
  async function processItem(row: DownloadQueueItem, ended: () => void): Promise<void> {
    try {
      // The row itself, not the newest of its id: an older row may be the one retried.
      if (!rows().some((other) => sameItem(other, row))) return
      const item = reactive(toRaw(row))
      list.starts(row)
      update(item, { status: 'downloading', progress: 0 })
      // The rows of a group take their names in list order before anything is
      // awaited, so a run cut off and started again names every file as before
      // (samples whose names come out alike included).
      const folder = parts.folder()
      if (isDesktopShell && folder) holdName(item, packFolderPath(folder, item.packTitle))
      let refusal: string | undefined
      try {
        const url = await requestRowLink(item.sampleId, (gate) => {
          refusal = gate.code
          parts.refused(item, gate)
        })
        stillHere()
        if (isDesktopShell) await saveIntoPackFolder(item, url)
        else await (await getFileAdapter()).saveFile(url, item.filename)
        update(item, { status: 'done', progress: 100 })
      } catch (error) {
        if (list.left()) return
        // The service's answer (a refusal) and a cancelled folder prompt are
        // no cut-off; a request or host call that failed may be.
        if (!(error instanceof LinkFailure) && errorText(error) !== NO_FOLDER) list.failedLately(item)
        const failed: Partial<DownloadQueueItem> = { status: 'error', error: errorText(error) }
        // The refusal that stopped it goes into the list, where every window finds it.
        if (error instanceof LinkFailure && refusal !== undefined) failed.refusalCode = refusal
        update(item, failed)
      }
    } finally {
      reserved.delete(toRaw(row))
      parts.ended(row)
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
    if (!list.mayStart()) return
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
    if (!list.mayStart()) return false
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

  return {
    startPump,
    pumpQueue,
    fileNameFor,
    /** The list was replaced: the saved names are read from it afresh. */
    listReplaced: () => {
      savedNames = null
    },
  }
}
