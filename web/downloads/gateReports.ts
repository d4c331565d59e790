// Which refused downloads the window explains, and when. One explanation per
// user action: the first refusal of a pack stands for every item of that
// pack still waiting or running, so a whole pack refused sample by sample
// asks once; an item queued again afterwards (retried, or queued anew, also
// after it failed some other way) is explained again. One explanation at a
// time: another pack's refusal that comes while one is open waits for it to
// close; its own pack's is covered by the one open.
import { toRaw, watch } from 'vue'
import type { ShownGateError } from '@/catalogue/download'
import { useSampleStore } from '@/catalogue/sampleStore'
import { isActive } from './queue'
import type { DownloadQueueItem } from './types'

export const NEXT_EXPLANATION_DELAY_MS = 300

interface Explanation {
  packId: string
  gate: ShownGateError
  retry: () => void
}

export function createGateReports() {
  /** Items whose refusal an earlier explanation already covers, until they end. */
  const covered = new WeakSet<DownloadQueueItem>()
  /** What this queue has on screen, when it does. */
  let open: Explanation | null = null
  const waiting: Explanation[] = []
  let watching = false

  /** For an item just refused (still running); `queue` as it stands. True: explain it. */
  function shouldExplain(item: DownloadQueueItem, queue: readonly DownloadQueueItem[]): boolean {
    if (covered.has(toRaw(item))) {
      covered.delete(toRaw(item))
      return false
    }
    for (const other of queue) {
      if (other.packId === item.packId && isActive(other) && toRaw(other) !== toRaw(item)) covered.add(toRaw(other))
    }
    return true
  }

  function show(explanation: Explanation): boolean {
    const samples = useSampleStore()
    if (!samples.showDownloadGate(explanation.gate, explanation.retry)) return false
    open = explanation
    return true
  }

  function showNext(): void {
    const next = waiting[0]
    if (next && show(next)) waiting.shift()
  }

  /**
   * The next waiting explanation, once the one on screen has closed: after a
   * moment, so that the closing is seen and the next opens as a dialog of
   * its own.
   */
  function watchClosing(): void {
    if (watching) return
    watching = true
    const samples = useSampleStore()
    watch(
      () => samples.downloadGateError,
      (now) => {
        if (now !== null) return
        open = null
        setTimeout(showNext, NEXT_EXPLANATION_DELAY_MS)
      },
    )
  }

  /**
   * An item was refused with `gate`; "Скачать снова" runs `retry`.
   * `elsewhere` hands the explanation to another window when the item is
   * that window's (true: handed over).
   */
  function refused(
    item: DownloadQueueItem,
    queue: readonly DownloadQueueItem[],
    gate: ShownGateError,
    retry: () => void,
    elsewhere: () => boolean = () => false,
  ): void {
    if (!shouldExplain(item, queue) || elsewhere()) return
    const explanation = { packId: item.packId, gate, retry }
    if (show(explanation)) return
    const openGate = useSampleStore().downloadGateError
    const ownPackOpen = open !== null && openGate !== null && toRaw(openGate) === toRaw(open.gate) && open.packId === item.packId
    if (ownPackOpen || waiting.some((w) => w.packId === item.packId)) return
    waiting.push(explanation)
    watchClosing()
  }

  /** An item has ended: a later refusal of it belongs to another action. */
  function ended(item: DownloadQueueItem): void {
    covered.delete(toRaw(item))
  }

  return { refused, ended }
}
