// Which refused downloads the window explains, and when. One explanation per
// user action: the first refusal of a pack stands for every item of that
// pack still waiting or running, so a whole pack refused sample by sample
// asks once, and its "Скачать снова" retries every row that refusal stopped;
// an item queued again afterwards (retried, or queued anew, also after it
// failed some other way) is explained again. One explanation at a time:
// another pack's refusal that comes while one is open waits for it to close;
// its own pack's joins the one open or waiting.
import { toRaw, watch } from 'vue'
import type { ShownGateError } from '@/catalogue/download'
import { useSampleStore } from '@/catalogue/sampleStore'
import { isActive } from './queue'
import type { DownloadQueueItem } from './types'

export const NEXT_EXPLANATION_DELAY_MS = 300

interface Explanation {
  packId: string
  gate: ShownGateError
  /** What "Скачать снова" runs: one retry per refusal it stands for. */
  retries: (() => void)[]
}

/**
 * Shows explanations one at a time, in the window it was made in: one that
 * comes while another is open waits for it to close, and one of a pack
 * whose explanation is open or waiting joins that one.
 */
export function createGateExplainer(samples: () => ReturnType<typeof useSampleStore> = useSampleStore) {
  /** What this window has on screen, when it does. */
  let open: Explanation | null = null
  const waiting: Explanation[] = []
  let watching = false

  function show(explanation: Explanation): boolean {
    const retryAll = () => explanation.retries.forEach((retry) => retry())
    if (!samples().showDownloadGate(explanation.gate, retryAll)) return false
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
    const store = samples()
    watch(
      () => store.downloadGateError,
      (now) => {
        if (now !== null) return
        open = null
        setTimeout(showNext, NEXT_EXPLANATION_DELAY_MS)
      },
    )
  }

  /** Explains a refusal of the pack; "Скачать снова" runs `retry`. */
  function explain(packId: string, gate: ShownGateError, retry: () => void): void {
    const openGate = samples().downloadGateError
    const ownPackOpen = open !== null && openGate !== null && toRaw(openGate) === toRaw(open.gate) && open.packId === packId
    const joined = ownPackOpen ? open : waiting.find((w) => w.packId === packId)
    if (joined) {
      joined.retries.push(retry)
      return
    }
    const explanation = { packId, gate, retries: [retry] }
    if (show(explanation)) return
    waiting.push(explanation)
    watchClosing()
  }

  return { explain }
}

/** The rows one refusal stopped; `retried` once its "Скачать снова" has run. */
interface Stopped {
  rows: Set<DownloadQueueItem>
  retried: boolean
}

/** `retry` puts the rows a refusal stopped back into the queue. */
export function createGateReports(
  retry: (rows: DownloadQueueItem[]) => void,
  samples: () => ReturnType<typeof useSampleStore> = useSampleStore,
) {
  /** Items whose refusal an earlier one stands for, until they end. */
  const covered = new WeakMap<DownloadQueueItem, Stopped>()
  /** Each refused row: what its refusal stopped. */
  const stoppedWith = new WeakMap<DownloadQueueItem, Stopped>()
  /** Rows refused after their refusal's "Скачать снова" ran: retried as they end. */
  const retryOnEnd = new WeakSet<DownloadQueueItem>()
  const explainer = createGateExplainer(samples)

  /**
   * An item was refused with `gate`; `queue` as it stands. `elsewhere`
   * hands the explanation to another window when the item is that window's
   * (true: handed over).
   */
  function refused(
    item: DownloadQueueItem,
    queue: readonly DownloadQueueItem[],
    gate: ShownGateError,
    elsewhere: () => boolean = () => false,
  ): void {
    const row = toRaw(item)
    const earlier = covered.get(row)
    if (earlier) {
      covered.delete(row)
      earlier.rows.add(row)
      stoppedWith.set(row, earlier)
      // Its answer crossed the user's "Скачать снова": that asked for this row too.
      if (earlier.retried) retryOnEnd.add(row)
      return
    }
    const stopped: Stopped = { rows: new Set([row]), retried: false }
    stoppedWith.set(row, stopped)
    for (const other of queue) {
      const raw = toRaw(other)
      if (other.packId === item.packId && isActive(other) && raw !== row) covered.set(raw, stopped)
    }
    if (elsewhere()) return
    explainer.explain(item.packId, gate, () => retry(refusalRetried(row)))
  }

  /**
   * "Скачать снова" of the refusal of `item`: the rows to retry, every row
   * it stopped (the item alone when it was not refused).
   */
  function refusalRetried(item: DownloadQueueItem): DownloadQueueItem[] {
    const stopped = stoppedWith.get(toRaw(item))
    if (!stopped) return [toRaw(item)]
    stopped.retried = true
    return [...stopped.rows]
  }

  /** An item has ended: a later refusal of it belongs to another action. */
  function ended(item: DownloadQueueItem): void {
    const row = toRaw(item)
    covered.delete(row)
    if (retryOnEnd.delete(row)) retry([row])
  }

  return { refused, refusalRetried, ended }
}
