// Which refused downloads the window explains. One explanation per user
// action: the first refusal of a pack stands for every item of that pack
// still waiting or running, so a whole pack refused sample by sample asks
// once; an item queued again afterwards (retried, or queued anew) is
// explained again.
import { toRaw } from 'vue'
import { isActive } from './queue'
import type { DownloadQueueItem } from './types'

export function createGateReports() {
  /** Items whose refusal an earlier explanation already covers. */
  const covered = new Set<DownloadQueueItem>()

  /** For an item just refused (still running); `queue` as it stands. True: explain it. */
  function shouldExplain(item: DownloadQueueItem, queue: readonly DownloadQueueItem[]): boolean {
    // Items that ended some other way since are no longer part of that action.
    for (const other of covered) if (!isActive(other)) covered.delete(other)
    if (covered.delete(toRaw(item))) return false
    for (const other of queue) {
      if (other.packId === item.packId && isActive(other) && toRaw(other) !== toRaw(item)) covered.add(toRaw(other))
    }
    return true
  }

  return { shouldExplain }
}
