// The app's windows share one download queue. The first window runs and
// stores it; a second window of the app's pages hands its actions to the
// first and shows the list the first one publishes. They talk over a
// broadcast channel of the origin; a window that has gone away (a fresh
// load, a closed second window) loses nothing: actions are sent again until
// the running queue has taken them, and a new first window announces
// itself so a second window asks for the list again. The first window
// carries out each action of a window once, however often it is sent.
import { toRaw } from 'vue'
import type { ShownGateError } from '@/catalogue/download'
import { coalescedWrite } from './coalescedWrite'
import type { DownloadEntry, DownloadQueueItem } from './types'

export const QUEUE_CHANNEL = 'lirvat-download-queue'
/** How often at most a second window gets the list while it changes. */
export const PUBLISH_INTERVAL_MS = 100

/** A row as another window names it: several rows may share an id, never an id and a time. */
export interface RowKey {
  id: string
  addedAt: number
}

/** An id (the newest row of it; removals: every row of it) or one row. */
export type RowTarget = string | RowKey

/** What one refusal's "Скачать снова" retries: every row of the pack in error for one of these refusals (by code). */
export interface RefusalRetry {
  packId: string
  codes: string[]
}

export type QueueAction =
  | { op: 'enqueue'; entries: DownloadEntry[] }
  | { op: 'cancel' | 'remove' | 'retry'; row: RowTarget }
  | ({ op: 'retry-refused' } & RefusalRetry)
  | { op: 'clear' }
  | { op: 'folder'; path: string }

/** A row asked for and not queued, as the window names it. */
export type NotQueuedRow = Pick<DownloadQueueItem, 'packId' | 'packTitle' | 'title'>

/** What came of an action: the rows it queued, and those it could not queue. */
export interface ActionOutcome {
  queued: readonly DownloadQueueItem[]
  refused: readonly NotQueuedRow[]
}

type QueueMessage =
  | { kind: 'hello'; from: string }
  | { kind: 'bye'; from: string }
  | { kind: 'act'; from: string; seq: number; action: QueueAction }
  | { kind: 'ack'; to: string; seq: number; refused: NotQueuedRow[] }
  | { kind: 'list'; rows: DownloadQueueItem[] }
  | { kind: 'owner' }
  | { kind: 'gate'; to: string; gate: ShownGateError; packId: string }
  | { kind: 'not-queued'; to: string; refused: NotQueuedRow[] }

export function rowKey(item: RowKey): RowKey {
  return { id: item.id, addedAt: item.addedAt }
}

export function isRow(item: DownloadQueueItem, key: RowKey): boolean {
  return item.id === key.id && item.addedAt === key.addedAt
}

/** The rows not queued as a message carries them: their names, not the rows. */
function namesOf(rows: readonly NotQueuedRow[]): NotQueuedRow[] {
  return rows.map(({ packId, packTitle, title }) => ({ packId, packTitle, title }))
}

function openChannel(onMessage: (message: QueueMessage) => void): BroadcastChannel | null {
  if (typeof BroadcastChannel === 'undefined') return null
  const channel = new BroadcastChannel(QUEUE_CHANNEL)
  channel.onmessage = (event: MessageEvent<QueueMessage>) => onMessage(event.data)
  return channel
}

export interface QueueOwnerLink {
  /** The list changed: second windows get it soon. */
  changed(): void
  /**
   * Hands the explanation of a refused row to the window that asked for the
   * row, when that is a second window still open; false otherwise.
   */
  explainElsewhere(item: DownloadQueueItem, gate: ShownGateError): boolean
  /** Says in window `to`, when it is still open, what was not queued; false otherwise. */
  tellElsewhere(to: string, refused: readonly NotQueuedRow[]): boolean
  close(): void
}

/**
 * The running queue's side. `apply` carries out an action of the second
 * window `from` and answers the rows it queued (which that window then
 * explains when refused) and those it refused.
 */
export function linkQueueOwner(
  rows: () => readonly DownloadQueueItem[],
  apply: (action: QueueAction, from: string) => ActionOutcome,
): QueueOwnerLink {
  const askedBy = new WeakMap<DownloadQueueItem, string>()
  const open = new Set<string>()
  /** Per window, the actions carried out: one sent again (to a new first window) is only answered. */
  const applied = new Map<string, Map<number, NotQueuedRow[]>>()
  const publish = coalescedWrite(() => {
    if (open.size > 0) post({ kind: 'list', rows: rows().map((item) => toRaw(item)) })
  }, PUBLISH_INTERVAL_MS)
  const channel = openChannel((message) => {
    switch (message.kind) {
      case 'hello':
        open.add(message.from)
        publish.changed()
        publish.flush()
        break
      case 'bye':
        open.delete(message.from)
        applied.delete(message.from)
        break
      case 'act': {
        open.add(message.from)
        let done = applied.get(message.from)
        if (!done) applied.set(message.from, (done = new Map()))
        if (!done.has(message.seq)) {
          const outcome = apply(message.action, message.from)
          for (const item of outcome.queued) askedBy.set(toRaw(item), message.from)
          done.set(message.seq, namesOf(outcome.refused))
        }
        post({ kind: 'ack', to: message.from, seq: message.seq, refused: done.get(message.seq) ?? [] })
        break
      }
    }
  })
  let closed = false
  function post(message: QueueMessage): void {
    if (!closed) channel?.postMessage(message)
  }
  post({ kind: 'owner' })

  return {
    changed: () => closed || publish.changed(),
    explainElsewhere(item, gate) {
      const to = askedBy.get(toRaw(item))
      if (to === undefined || !open.has(to)) return false
      // The pack goes with it: the list that window shows may not hold the row yet.
      post({ kind: 'gate', to, gate: { ...gate }, packId: item.packId })
      return true
    },
    tellElsewhere(to, refused) {
      if (!open.has(to)) return false
      post({ kind: 'not-queued', to, refused: namesOf(refused) })
      return true
    },
    close() {
      publish.dispose()
      closed = true
      channel?.close()
    },
  }
}

export interface QueueFollowerLink {
  /** Sends an action to the running queue, again until it is taken. */
  act(action: QueueAction): void
  close(): void
}

/**
 * A second window's side: the list as published, refusals of its rows (by
 * pack), actions handed over and what the running queue could not queue of
 * them, or of retries they caused.
 */
export function linkQueueFollower(
  onList: (rows: DownloadQueueItem[]) => void,
  onGate: (gate: ShownGateError, packId: string) => void,
  onNotQueued: (refused: NotQueuedRow[]) => void,
): QueueFollowerLink {
  const me = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`
  const waiting = new Map<number, QueueAction>()
  let seq = 0
  const channel = openChannel((message) => {
    switch (message.kind) {
      case 'list':
        onList(message.rows)
        break
      case 'ack':
        // The first answer counts: an action sent again is answered again.
        if (message.to !== me || !waiting.delete(message.seq)) break
        if (message.refused.length > 0) onNotQueued(message.refused)
        break
      case 'owner':
        // A new first window: what the old one never took goes again, in order.
        for (const [n, action] of waiting) post({ kind: 'act', from: me, seq: n, action })
        post({ kind: 'hello', from: me })
        break
      case 'gate':
        if (message.to === me) onGate(message.gate, message.packId)
        break
      case 'not-queued':
        if (message.to === me) onNotQueued(message.refused)
        break
    }
  })
  let closed = false
  function post(message: QueueMessage): void {
    if (!closed) channel?.postMessage(message)
  }
  const leave = () => post({ kind: 'bye', from: me })
  window.addEventListener('pagehide', leave)
  post({ kind: 'hello', from: me })

  return {
    act(action) {
      const n = ++seq
      waiting.set(n, action)
      post({ kind: 'act', from: me, seq: n, action })
    },
    close() {
      window.removeEventListener('pagehide', leave)
      leave()
      closed = true
      channel?.close()
    },
  }
}
