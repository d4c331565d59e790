// Reading the whole pack list page by page for the operations over all
// packs: one request at a time, 100 a page. A failed page ends the read
// with that reply, so no operation acts on part of the catalogue as if it
// were the whole.
import type { PagedList, SamplePackRecord } from '@/core/api/types'
import type { Reply } from '@/creator/wizard/request'

export const BULK_PAGE_SIZE = 100

export type PackPageRead = (page: number) => Promise<Reply<PagedList<SamplePackRecord>>>

export interface ReadOptions {
  /** Packs to keep; all when absent. */
  keep?: (pack: SamplePackRecord) => boolean
  /** Also stop after a page shorter than the page size. */
  stopAfterShortPage?: boolean
}

export type ReadResult = { ok: true; packs: SamplePackRecord[] } | { ok: false; failed: Reply<unknown> }

export async function readAllPacks(read: PackPageRead, options: ReadOptions = {}): Promise<ReadResult> {
  const packs: SamplePackRecord[] = []
  for (let page = 1; ; page++) {
    const reply = await read(page)
    if (!reply.ok) return { ok: false, failed: reply }
    const items = reply.data?.items ?? []
    if (items.length === 0) break
    packs.push(...(options.keep ? items.filter(options.keep) : items))
    if (packs.length >= (reply.data?.total ?? 0)) break
    if (options.stopAfterShortPage && items.length < BULK_PAGE_SIZE) break
  }
  return { ok: true, packs }
}
