// Which refused downloads the window explains, and when. One explanation per
// user action: the first refusal of a pack stands for every item of that
// pack still waiting or running, so a whole pack refused sample by sample
// asks once; an item queued again afterwards (retried, or queued anew, also
// after it failed some other way) is explained again. Its "Скачать снова"
// retries every row of the pack in error for that refusal, as the stored
// list records it, so any window retries them all, whatever page ran them.
// Explanations take their turn with the window's other download dialogs;
// one of a pack whose explanation is open or waiting joins it.
import { toRaw } from 'vue'
import type { ShownGateError } from '@/catalogue/download'
import type { useSampleStore } from '@/catalogue/sampleStore'
import type { DialogTurns } from './dialogTurns'
import { isActive } from './queue'
import type { RefusalRetry } from './queueLink'
import type { DownloadQueueItem } from './types'

/** The rows one refusal's "Скачать снова" retries: those of the pack in error for one of its refusals. */
export function refusedRows(rows: readonly DownloadQueueItem[], retry: RefusalRetry): DownloadQueueItem[] {
  return rows.filter(
    (item) =>
      item.packId === retry.packId &&
      item.status === 'error' &&
      item.refusalCode !== undefined &&
      retry.codes.includes(item.refusalCode),
  )
}

interface Explanation {
  packId: string
  gate: ShownGateError
  /** The refusals it stands for, by code. */
  codes: Set<string>
}

export type GateExplainer = ReturnType<typeof createGateExplainer>

/**
 * Explains refusals in this window, one dialog at a time (`turns`);
 * "Скачать снова" runs `retry` with what it stands for.
 */
export function createGateExplainer(
  samples: () => ReturnType<typeof useSampleStore>,
  turns: DialogTurns,
  retry: (what: RefusalRetry) => void,
) {
  /** The explanation on screen, while it is. */
  let open: Explanation | null = null
  const waiting: Explanation[] = []

  function show(explanation: Explanation): boolean {
    const { packId, codes } = explanation
    if (!samples().showDownloadGate(explanation.gate, () => retry({ packId, codes: [...codes] }))) return false
    open = explanation
    waiting.splice(waiting.indexOf(explanation), 1)
    return true
  }

  /** Joins the refusal to an explanation of its pack open or waiting here; false when there is none. */
  function join(packId: string, gate: ShownGateError): boolean {
    const openGate = samples().downloadGateError
    const ownPackOpen = open !== null && openGate !== null && toRaw(openGate) === toRaw(open.gate) && open.packId === packId
    const joined = ownPackOpen ? open : waiting.find((w) => w.packId === packId)
    if (!joined) return false
    joined.codes.add(gate.code)
    return true
  }

  /** Explains a refusal of the pack. */
  function explain(packId: string, gate: ShownGateError): void {
    if (join(packId, gate)) return
    const explanation: Explanation = { packId, gate, codes: new Set([gate.code]) }
    waiting.push(explanation)
    turns.take(() => show(explanation))
  }

  return { join, explain }
}

export type GateReports = ReturnType<typeof createGateReports>

/**
 * The running queue's record of refusals while its rows run: which refusal
 * an item's stands for, and which answers crossed a "Скачать снова". An
 * answer asked for before the press and refused after it is retried as its
 * row ends (`retryOnEnd`, with the window whose press it was: null for this
 * one).
 */
export function createGateReports(
  explainer: GateExplainer,
  retryOnEnd: (row: DownloadQueueItem, pressedIn: string | null) => void,
) {
  /** Items whose refusal an earlier one stands for, until they end. */
  const covered = new WeakSet<DownloadQueueItem>()
  /** Items whose link was asked for before a "Скачать снова" of their pack: its codes and where it was pressed. */
  const askedBeforePress = new WeakMap<DownloadQueueItem, { codes: string[]; pressedIn: string | null }>()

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
    // An answer the user's "Скачать снова" has already overtaken: retried as it ends.
    if (askedBeforePress.get(row)?.codes.includes(gate.code)) return
    if (covered.delete(row)) return
    for (const other of queue) {
      const raw = toRaw(other)
      if (other.packId === item.packId && isActive(other) && raw !== row) covered.add(raw)
    }
    // An explanation of the pack open here already stands for it, whoever asked for the row.
    if (explainer.join(item.packId, gate) || elsewhere()) return
    explainer.explain(item.packId, gate)
  }

  /**
   * "Скачать снова" of `what` was pressed (in window `pressedIn`, null:
   * this one), before its rows are retried: a row of the pack running now
   * may yet be answered with that refusal, which came before the press; a
   * row still waiting asks afterwards, and a refusal then is news.
   */
  function pressed(what: RefusalRetry, queue: readonly DownloadQueueItem[], pressedIn: string | null): void {
    for (const item of queue) {
      if (item.packId !== what.packId || !isActive(item)) continue
      const row = toRaw(item)
      covered.delete(row)
      if (item.status === 'downloading') askedBeforePress.set(row, { codes: what.codes, pressedIn })
    }
  }

  /** An item has ended: a later refusal of it belongs to another action. */
  function ended(item: DownloadQueueItem): void {
    const row = toRaw(item)
    covered.delete(row)
    const press = askedBeforePress.get(row)
    askedBeforePress.delete(row)
    if (press && row.status === 'error' && row.refusalCode !== undefined && press.codes.includes(row.refusalCode)) {
      retryOnEnd(row, press.pressedIn)
    }
  }

  return { refused, pressed, ended }
}
