// The download of a whole pack on the desktop: every sample of the pack,
// fetched 50 to a page with at most four pages in flight, queued at once.
import type { PagedList, SampleRecord } from '@/core/api/types'
import type { DownloadEntry, PackDownloadStatus } from '@/downloads'
import { fileExtension } from '@/downloads/names'

export const PACK_PAGE_LIMIT = 50
export const PAGES_AT_ONCE = 4
export const FALLBACK_PACK_TITLE = 'lirvat-pack'

/** One page of the pack's samples; null for an error answer. Rejects when there is no answer at all. */
export type FetchPackPage = (page: number) => Promise<Partial<PagedList<SampleRecord>> | null>

/**
 * Every sample of the pack in page order. Pages after the first go in
 * groups of four; a page answered with an error adds nothing.
 */
export async function collectPackSamples(fetchPage: FetchPackPage): Promise<SampleRecord[]> {
  const first = await fetchPage(1)
  const collected = [...(first?.items ?? [])]
  if (collected.length === 0) return []
  const lastPage = first?.total_pages || 1
  for (let start = 2; start <= lastPage; start += PAGES_AT_ONCE) {
    const group: number[] = []
    for (let page = start; page < start + PAGES_AT_ONCE && page <= lastPage; page++) group.push(page)
    const answers = await Promise.all(group.map(fetchPage))
    for (const answer of answers) collected.push(...(answer?.items ?? []))
  }
  return collected
}

/**
 * The queue entries of a pack's samples, numbered from 1 in collected
 * order. Files keep the format they are stored in, as single downloads do.
 * With `asGiven` (the author's own pack), a name the records carry is used
 * even when empty, and a sample's own file name wins over the built one.
 */
export function packQueueEntries(
  packId: string,
  packTitle: string | null | undefined,
  samples: readonly SampleRecord[],
  { asGiven = false } = {},
): DownloadEntry[] {
  const pick = (value: string | null | undefined, fallback: string) => (asGiven ? (value ?? fallback) : value || fallback)
  return samples.map((sample, i) => {
    const title = pick(sample.title, `sample-${i + 1}`)
    const built = `${title}.${fileExtension(sample.file_path)}`
    return {
      id: `${packId}-${sample.id}`,
      sampleId: sample.id,
      packId,
      packTitle: pick(packTitle, FALLBACK_PACK_TITLE),
      title,
      filename: asGiven ? (sample.filename ?? built) : built,
    }
  })
}

/** Where a pack's entries are queued: the download store, or a stand-in of it. */
export interface PackQueue {
  /** The pack's samples downloaded already. */
  downloadedSampleIds(packId: string): Set<string>
  enqueueMany(entries: DownloadEntry[]): unknown
}

/** Queues the entries of the pack's samples not downloaded yet: a pack asked for again fetches only the rest. */
export function queueMissing(queue: PackQueue, packId: string, entries: readonly DownloadEntry[]): void {
  const downloaded = queue.downloadedSampleIds(packId)
  const missing = entries.filter((entry) => !downloaded.has(entry.sampleId))
  if (missing.length) queue.enqueueMany(missing)
}

/** What the whole-pack button says. */
export function packButtonLabel(preparing: boolean, status: PackDownloadStatus): string {
  if (preparing) return 'Подготовка...'
  switch (status) {
    case 'downloading':
      return 'Загрузка...'
    case 'queued':
      return 'В очереди'
    case 'done':
      return 'Загружено'
    default:
      return 'Скачать весь пак'
  }
}
