// Pure rules of the download queue: loading the stored list, the state of a
// whole pack, the readme text and the names files are saved under.
import type { DownloadQueueItem, DownloadStatus, PackDownloadStatus } from './types'
import { hostFileName } from './names'

export const CONCURRENCY = 3
export const QUEUE_PERSIST_KEY = 'lirvat_download_queue'
export const DOWNLOAD_FOLDER_KEY = 'lirvat_download_folder'
/**
 * The stored list is written at most once in this many milliseconds: it is
 * one value, so writing it per change would cost the square of a pack. A
 * run that is killed loses at most this last stretch of changes.
 */
export const QUEUE_WRITE_INTERVAL_MS = 250
/**
 * A row that failed this long before the page went away may have failed
 * because of it (a load cuts the page's requests off as it starts, some
 * time before the page hears it is leaving): it is stored unfinished.
 */
export const LEAVING_CUT_OFF_MS = 3000
/**
 * A page told it is being left stops starting rows; when it is still
 * there this long after, and on the screen, the leave was called off and it
 * goes on. (The window waits a second at most for a closing page, but it
 * may take longer to go, off the screen.)
 */
export const LEAVE_CALLED_OFF_MS = 2000

/**
 * The web view keeps at most 5 MiB of local storage per origin, and counts
 * a text a byte a character, or two once it holds any character past
 * U+00FF (a Cyrillic title, say): 2,621,439 characters of such a text fill
 * it. Beyond that a write fails, so the stored list keeps within a budget
 * that leaves the other keys (tokens, profile, settings) a wide margin.
 */
export const QUEUE_STORAGE_BUDGET_BYTES = 4 * 1024 * 1024

const WIDE = /[^\u0000-\u00ff]/

/** What a text costs in the web view's local storage. */
export function storedSize(text: string): number {
  return WIDE.test(text) ? text.length * 2 : text.length
}

/** What unfinished rows take of the stored list: their characters, and whether any is past U+00FF. */
export interface UnfinishedShare {
  chars: number
  wide: boolean
}

/**
 * Each row's unfinished share, known once: of a row's fields only its
 * state and, while it saves, its path change, and the unfinished form
 * leaves out the state.
 */
const rowShares = new WeakMap<DownloadQueueItem, UnfinishedShare & { savedPath?: string }>()

/** The share of the stored list that rows take while unfinished (as stored mid-download, the longest form). */
export function unfinishedShare(rows: readonly DownloadQueueItem[]): UnfinishedShare {
  const share = { chars: 0, wide: false }
  for (const item of rows) {
    let known = rowShares.get(item)
    if (known === undefined || known.savedPath !== item.savedPath) {
      const text = JSON.stringify(unfinished(item))
      known = { chars: text.length + 1, wide: WIDE.test(text), savedPath: item.savedPath }
      rowShares.set(item, known)
    }
    share.chars += known.chars
    share.wide ||= known.wide
  }
  return share
}

/**
 * Whether the rows of `added` may join the unfinished rows of `kept`:
 * unfinished rows are never dropped from the stored list, so together they
 * must fit its budget, or a restart would lose some of what the page shows
 * as still to do.
 */
export function fitsStoredList(kept: UnfinishedShare, added: UnfinishedShare, budgetBytes = QUEUE_STORAGE_BUDGET_BYTES): boolean {
  const chars = kept.chars + added.chars + 1
  return chars * (kept.wide || added.wide ? 2 : 1) <= budgetBytes
}

/** Names what was not queued: a sample, the samples of one pack, or rows of several packs, with their count. */
export function notQueuedWhat(rows: readonly Pick<DownloadQueueItem, 'packId' | 'packTitle' | 'title'>[]): string {
  if (rows.length === 1) return `«${rows[0].title}» (пак «${rows[0].packTitle}»)`
  if (rows.every((row) => row.packId === rows[0].packId)) return `Сэмплы пака «${rows[0].packTitle}» (${rows.length})`
  return `Сэмплы разных паков (${rows.length})`
}

/**
 * The text the list is stored as: the whole list when it fits the budget;
 * else without as few of its finished rows (done or failed) as make it fit,
 * the oldest (from the end of the newest-first list) going first. The
 * engine counts the text two bytes a character only while any character
 * is past U+00FF, so a list that fits once its wide finished rows are gone
 * may drop them rather than more of its plain history. Unfinished rows are
 * always kept, so they resume at the next start.
 */
export function storedQueueText(
  queue: readonly DownloadQueueItem[],
  budgetBytes = QUEUE_STORAGE_BUDGET_BYTES,
): { text: string; dropped: number } {
  // Row by row, so a list over the budget is not made into text twice.
  const parts = queue.map((item) => JSON.stringify(item))
  const wide = parts.map((part) => WIDE.test(part))
  const whole = `[${parts.join(',')}]`
  const wideRows = wide.filter(Boolean).length
  if (whole.length * (wideRows > 0 ? 2 : 1) <= budgetBytes) return { text: whole, dropped: 0 }

  /** Drops finished rows, those `first` picks before the rest, each lot oldest first, until the text fits. */
  const dropUntilFits = (first: (i: number) => boolean): boolean[] => {
    const kept = parts.map(() => true)
    let length = whole.length
    let wideLeft = wideRows
    for (const pass of [true, false]) {
      for (let i = queue.length - 1; i >= 0 && length * (wideLeft > 0 ? 2 : 1) > budgetBytes; i--) {
        if (!kept[i] || isActive(queue[i]) || first(i) !== pass) continue
        kept[i] = false
        length -= parts[i].length + 1
        if (wide[i]) wideLeft--
      }
    }
    return kept
  }
  const oldestFirst = dropUntilFits(() => true)
  // Only when no unfinished row is wide can the text come down to a byte a character.
  const canNarrow = queue.every((item, i) => !wide[i] || !isActive(item))
  const narrowed = canNarrow ? dropUntilFits((i) => wide[i]) : oldestFirst
  const count = (kept: boolean[]) => kept.filter((keep) => !keep).length
  const kept = count(narrowed) < count(oldestFirst) ? narrowed : oldestFirst
  return { text: `[${parts.filter((_, i) => kept[i]).join(',')}]`, dropped: count(kept) }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

const STATUSES: ReadonlySet<unknown> = new Set<DownloadStatus>(['queued', 'downloading', 'done', 'error'])
const TEXT_FIELDS = ['id', 'sampleId', 'packId', 'packTitle', 'title', 'filename'] as const

/** A stored value the queue can show and run: every field of a row, of its type. */
export function isQueueRow(value: unknown): value is DownloadQueueItem {
  return (
    isRecord(value) &&
    TEXT_FIELDS.every((field) => typeof value[field] === 'string') &&
    STATUSES.has(value.status) &&
    Number.isFinite(value.progress) &&
    Number.isFinite(value.addedAt) &&
    (value.error === undefined || typeof value.error === 'string') &&
    (value.refusalCode === undefined || typeof value.refusalCode === 'string') &&
    (value.savedPath === undefined || typeof value.savedPath === 'string')
  )
}

/**
 * The stored queue. Items cut off mid-download are queued again (unless
 * `resumeCutOff` is false: another window is still running them); values
 * that are not queue rows are dropped, and anything unreadable gives an
 * empty queue.
 */
export function parseStoredQueue(text: string | null, resumeCutOff = true): DownloadQueueItem[] {
  if (text === null) return []
  try {
    const stored: unknown = JSON.parse(text)
    if (!Array.isArray(stored)) return []
    return stored
      .filter(isQueueRow)
      .map((item) =>
        (resumeCutOff && item.status === 'downloading' ? { ...item, status: 'queued', progress: 0 } : item) as unknown as DownloadQueueItem,
      )
  } catch {
    return []
  }
}

/** The row as stored when it was cut off mid-download: to be run again. */
export function unfinished(item: DownloadQueueItem): DownloadQueueItem {
  const { error: _error, refusalCode: _refusalCode, ...rest } = item
  return { ...rest, status: 'downloading', progress: 0 }
}

export function isActive(item: DownloadQueueItem): boolean {
  return item.status === 'queued' || item.status === 'downloading'
}

export type StatusCounts = Record<DownloadStatus, number>

/** How many items are in each state. */
export function countStatuses(queue: readonly DownloadQueueItem[]): StatusCounts {
  const counts: StatusCounts = { queued: 0, downloading: 0, done: 0, error: 0 }
  for (const item of queue) if (item.status in counts) counts[item.status]++
  return counts
}

/** Samples whose newest item of this pack is done. */
export function downloadedSamples(queue: readonly DownloadQueueItem[], packId: string): Set<string> {
  const seen = new Set<string>()
  const done = new Set<string>()
  for (const item of queue) {
    if (item.packId !== packId || seen.has(item.sampleId)) continue
    seen.add(item.sampleId)
    if (item.status === 'done') done.add(item.sampleId)
  }
  return done
}

/**
 * The state of a whole pack of `sampleTotal` samples (null while unknown).
 * It is "done" only once every sample of the pack is downloaded: the queue
 * alone cannot tell, since a single sample's download is an item of the
 * pack too.
 */
export function packDownloadStatus(
  queue: readonly DownloadQueueItem[],
  packId: string,
  sampleTotal: number | null,
): PackDownloadStatus {
  const items = queue.filter((item) => item.packId === packId)
  if (items.some((item) => item.status === 'downloading')) return 'downloading'
  if (items.some((item) => item.status === 'queued')) return 'queued'
  if (sampleTotal && downloadedSamples(items, packId).size >= sampleTotal) return 'done'
  return items.length === 0 ? 'none' : 'partial'
}

/** The three lines of a pack folder's readme.txt. */
export function readmeText(siteUrl: string, packTitle: string, now: Date): string {
  const date = now.toISOString().slice(0, 10)
  return `Сэмплы скачаны с LIRVAT — ${siteUrl}\nПак: ${packTitle}\nДата: ${date}\n`
}

/** Repeated and trailing slashes folded, so one folder has one spelling. */
export function normalizePath(path: string): string {
  return path.replace(/\/+/g, '/').replace(/(.)\/$/, '$1')
}

/** Folder and name of a path. */
export function splitPath(path: string): { folder: string; name: string } {
  const clean = normalizePath(path)
  const cut = clean.lastIndexOf('/')
  return { folder: clean.slice(0, Math.max(cut, 0)), name: clean.slice(cut + 1) }
}

/** A file of a sample holds this name in the folder. */
export interface NameClaim {
  sampleId: string
  /** A saved or reserved path. */
  path: string
}

/** The names the files of samples hold in one folder. */
interface FolderNames {
  /** Sample id -> the name of its file here. */
  bySample: Map<string, string>
  /** Every name held here, lower-cased (names differing only in case clash on some disks). */
  taken: Set<string>
}

/** Names held per folder, so a name is chosen without going over every saved file. */
export type NameIndex = Map<string, FolderNames>

/** Adds one file; a later claim of the same sample in a folder replaces its earlier one. */
export function addNameClaim(index: NameIndex, claim: NameClaim): void {
  const { folder, name } = splitPath(claim.path)
  let names = index.get(folder)
  if (!names) index.set(folder, (names = { bySample: new Map(), taken: new Set() }))
  names.bySample.set(claim.sampleId, name)
  names.taken.add(name.toLowerCase())
}

/** An index of claims given newest first (the queue's order): the newest claim of a sample wins. */
export function indexNameClaims(claims: readonly NameClaim[]): NameIndex {
  const index: NameIndex = new Map()
  for (let i = claims.length - 1; i >= 0; i--) addNameClaim(index, claims[i])
  return index
}

function withNumber(name: string, n: number): string {
  const dot = name.lastIndexOf('.')
  return dot > 0 ? `${name.slice(0, dot)} (${n})${name.slice(dot)}` : `${name} (${n})`
}

/**
 * The name a sample is saved under in a pack folder. A sample saved there
 * before keeps its name (a new download replaces its own file); a name
 * another sample's file holds is never reused, so two samples whose titles
 * come out alike get "Name (2).ext" and so on. The first index that knows
 * the sample's own file decides.
 */
export function chooseFileName(folder: string, sampleId: string, filename: string, ...indexes: NameIndex[]): string {
  const here = normalizePath(folder)
  const places = indexes.flatMap((index) => index.get(here) ?? [])
  for (const place of places) {
    const own = place.bySample.get(sampleId)
    if (own !== undefined) return own
  }
  const wanted = hostFileName(filename)
  let name = wanted
  for (let n = 2; places.some((place) => place.taken.has(name.toLowerCase())); n++) name = withNumber(wanted, n)
  return name
}
