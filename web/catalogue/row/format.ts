// What a sample row shows for a sample's fields.
import type { ProcessingStatus, Role, SampleRecord } from '@/core/api/types'

/** Underscores in titles stand for spaces. */
export function displayTitle(title: string | null | undefined): string {
  return (title ?? '').replaceAll('_', ' ')
}

/** Two-digit minutes and seconds, "00:00" without a length. */
export function formatDuration(seconds: number | null | undefined): string {
  const whole = typeof seconds === 'number' && Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0
  const pad = (n: number) => String(n).padStart(2, '0')
  return `${pad(Math.floor(whole / 60))}:${pad(whole % 60)}`
}

export function displayKey(key: string | null | undefined): string {
  return key || '-'
}

const PROCESSING_TEXT: Partial<Record<ProcessingStatus, string>> = {
  processing_metadata: 'Обрабатывается...',
  processing_tags: 'Вычисляются теги...',
  processing_metadata_and_tags: 'Обрабатывается...',
}

/**
 * The label of a sample still being processed, or null when none shows.
 * Plain listeners (and signed-out visitors) never see it.
 */
export function processingLabel(
  status: string | null | undefined,
  role: Role | string,
): { text: string } | null {
  if (!status || status === 'ready' || role === 'user') return null
  return { text: PROCESSING_TEXT[status as ProcessingStatus] ?? '' }
}

/**
 * The small upper-case chip beside the actions: the audio format, read from
 * the stored file's extension ("" when it has none). Titles carry no
 * extension, so they would only repeat the title.
 */
export function formatChip(filePath: string | null | undefined): string {
  const segment = (filePath ?? '').slice((filePath ?? '').lastIndexOf('/') + 1)
  const dot = segment.lastIndexOf('.')
  return dot < 0 ? '' : segment.slice(dot + 1).toUpperCase()
}

/** The first `count` tags, and how many are left over. */
export function visibleTags(sample: Pick<SampleRecord, 'tags'>, count: number) {
  const tags = sample.tags ?? []
  return { shown: tags.slice(0, count), more: Math.max(0, tags.length - count) }
}
