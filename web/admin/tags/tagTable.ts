// How the tag statistics table is asked for and drawn: categories and their
// colours, sorts, bars, the moderation column and the pager line.
import type { TagRecord } from '@/core/api/types'

export const TAG_PAGE_SIZE = 50
export const TAG_FILTER_DELAY_MS = 350

export interface TagStatisticsRow extends TagRecord {
  approved_sample_count: number
  total_sample_count: number
}

export const CATEGORIES = [
  { value: 'genre', label: 'Жанр', chip: 'bg-amber-500/15 text-amber-600 dark:text-amber-400', dot: 'bg-amber-500' },
  { value: 'instrument', label: 'Инструмент', chip: 'bg-sky-500/15 text-sky-600 dark:text-sky-400', dot: 'bg-sky-500' },
  { value: 'mood', label: 'Настроение', chip: 'bg-violet-500/15 text-violet-600 dark:text-violet-400', dot: 'bg-violet-500' },
  { value: 'character', label: 'Характер', chip: 'bg-pink-500/15 text-pink-600 dark:text-pink-400', dot: 'bg-pink-500' },
  { value: 'other', label: 'Другое', chip: 'bg-muted text-muted-foreground', dot: 'bg-muted-foreground' },
] as const

export type Category = (typeof CATEGORIES)[number]['value']

/** A category outside the list is shown as "other". */
export const categoryOf = (value: string | null | undefined) =>
  CATEGORIES.find((c) => c.value === value) ?? CATEGORIES[CATEGORIES.length - 1]

/** The dialog's categories: the five, and a tag's own one beyond them shown by its name. */
export function categoryChoices(own: string | null | undefined): ReadonlyArray<{ value: string; label: string; dot: string }> {
  if (!own || CATEGORIES.some((c) => c.value === own)) return CATEGORIES
  return [...CATEGORIES, { value: own, label: own, dot: categoryOf(own).dot }]
}

export const SORTS = [
  { value: 'approved_desc', label: 'Популярные сначала' },
  { value: 'approved_asc', label: 'Редкие сначала' },
  { value: 'total_desc', label: 'По всего семплов' },
  { value: 'name', label: 'По названию' },
] as const

export type TagSort = (typeof SORTS)[number]['value']

export interface TagFilters {
  q: string
  category: string
  sort: TagSort
  unusedOnly: boolean
}

export function statisticsQuery(filters: TagFilters, page: number) {
  return {
    q: filters.q || undefined,
    category: filters.category || undefined,
    page,
    limit: TAG_PAGE_SIZE,
    sort: filters.sort,
    max_approved: filters.unusedOnly ? 0 : undefined,
  }
}

/** The "Публичных" header: approved_desc, then approved_asc, then back. */
export const publicSortAfter = (sort: TagSort): TagSort => (sort === 'approved_desc' ? 'approved_asc' : 'approved_desc')

/** Bar width in per cent of the page's largest public count (at least 1), never under 2. */
export function barWidth(count: number, rows: readonly TagStatisticsRow[]): number {
  const largest = Math.max(1, ...rows.map((r) => r.approved_sample_count))
  return Math.max(2, Math.round((count / largest) * 100))
}

export function barColour(count: number): string {
  if (count === 0) return 'bg-muted-foreground/20'
  return count < 3 ? 'bg-amber-500' : 'bg-primary'
}

/** Samples still waiting for moderation: "+{diff}", or "—" when none. */
export function awaiting(row: TagStatisticsRow): string | null {
  const diff = row.total_sample_count - row.approved_sample_count
  return diff > 0 ? `+${diff.toLocaleString()}` : null
}

export function pagerLine(page: number, total: number): string {
  const first = (page - 1) * TAG_PAGE_SIZE + 1
  const last = Math.min(page * TAG_PAGE_SIZE, total)
  return `${first.toLocaleString()}–${last.toLocaleString()} из ${total.toLocaleString()}`
}
