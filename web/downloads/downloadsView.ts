// What the Downloads page shows of the queue: tabs with counts, the items of
// the selected tab grouped by pack, and the flat rows of the virtual list.
import { toRaw } from 'vue'
import type { StatusCounts } from './queue'
import type { DownloadQueueItem } from './types'

export type DownloadsTab = 'all' | 'active' | 'done' | 'error'

export const TABS: ReadonlyArray<{ key: DownloadsTab; label: string }> = [
  { key: 'all', label: 'Все' },
  { key: 'active', label: 'Активные' },
  { key: 'done', label: 'Загружено' },
  { key: 'error', label: 'Ошибки' },
]

export const HEADER_ROW_HEIGHT = 28
export const ITEM_ROW_HEIGHT = 48
export const OVERSCAN = 15

function inTab(tab: DownloadsTab, item: DownloadQueueItem): boolean {
  if (tab === 'all') return true
  if (tab === 'active') return item.status === 'queued' || item.status === 'downloading'
  return item.status === tab
}

export function tabCounts(statuses: StatusCounts): Record<DownloadsTab, number> {
  const active = statuses.queued + statuses.downloading
  return { all: active + statuses.done + statuses.error, active, done: statuses.done, error: statuses.error }
}

export interface PackGroup {
  packId: string
  title: string
  items: DownloadQueueItem[]
}

/** Groups in the order of their newest visible item, items in queue order. */
export function groupByPack(queue: readonly DownloadQueueItem[], tab: DownloadsTab): PackGroup[] {
  const groups = new Map<string, PackGroup>()
  for (const item of queue) {
    if (!inTab(tab, item)) continue
    let group = groups.get(item.packId)
    if (!group) groups.set(item.packId, (group = { packId: item.packId, title: item.packTitle, items: [] }))
    group.items.push(item)
  }
  return [...groups.values()]
}

export type DownloadsRow =
  | { kind: 'header'; key: string; title: string }
  | { kind: 'item'; key: string; item: DownloadQueueItem }

// Items may share an id (the same sample downloaded again), so a row's key
// comes from the item record itself.
const rowKeys = new WeakMap<object, string>()
let nextRowKey = 0

export function rowKey(item: DownloadQueueItem): string {
  const raw = toRaw(item)
  let key = rowKeys.get(raw)
  if (key === undefined) rowKeys.set(raw, (key = `item-${++nextRowKey}`))
  return key
}

export function listRows(groups: readonly PackGroup[]): DownloadsRow[] {
  return groups.flatMap((group) => [
    { kind: 'header' as const, key: `pack-${group.packId}`, title: group.title },
    ...group.items.map((item) => ({ kind: 'item' as const, key: rowKey(item), item })),
  ])
}

/** At most this many rows are made in one frame; the rest of a list that appears at once follows in the next frames. */
export const NEW_SLOTS_PER_FRAME = 4

/**
 * The slot each shown row is drawn in, rows by key in the order they are
 * wanted (those in view first). A row still shown keeps its slot; a row
 * coming into view takes a slot a row leaving it freed, else a new slot
 * while `newSlots` allows. Scrolling then changes what a few slots show
 * rather than making and dropping whole rows. Rows left without a slot
 * wait for the next frame. `made` counts the new slots.
 */
export function assignSlots(
  previous: ReadonlyMap<string, number>,
  keys: readonly string[],
  newSlots = Infinity,
): { slots: Map<string, number>; made: number } {
  const slots = new Map<string, number>()
  for (const key of keys) {
    const slot = previous.get(key)
    if (slot !== undefined) slots.set(key, slot)
  }
  const taken = new Set(slots.values())
  const free = [...previous.values()].filter((slot) => !taken.has(slot)).sort((a, b) => b - a)
  let next = Math.max(-1, ...previous.values()) + 1
  let made = 0
  for (const key of keys) {
    if (slots.has(key)) continue
    const slot = free.pop() ?? (made < newSlots ? (made++, next++) : undefined)
    if (slot !== undefined) slots.set(key, slot)
  }
  return { slots, made }
}

export function rowHeight(row: DownloadsRow): number {
  return row.kind === 'header' ? HEADER_ROW_HEIGHT : ITEM_ROW_HEIGHT
}

const addedAtFormat = new Intl.DateTimeFormat('ru-RU', { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit' })

/** For example "05.03, 09:07", in local time. */
export function formatAddedAt(addedAt: number): string {
  return addedAtFormat.format(new Date(addedAt))
}

export function emptyText(tab: DownloadsTab): string {
  return tab === 'all' ? 'Загрузок пока нет' : 'Ничего не найдено'
}
