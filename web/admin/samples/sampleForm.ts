// What the sample administration page asks for and sends: the list query,
// the edit form and its two bodies, the tag choice of the form and the
// selection of rows.
import type { SampleRecord, SampleType, TagRecord } from '@/core/api/types'
import { SAMPLE_TYPE_CHOICES } from '@/creator/packs/packAdditions'

export const SAMPLE_PAGE_SIZE = 20
export const SAMPLE_SEARCH_DELAY_MS = 350
export const NEW_SAMPLE_THRESHOLD = 0.35

export type TypeFilter = 'all' | SampleType

export const TYPE_FILTERS: readonly { value: TypeFilter; label: string }[] = [{ value: 'all', label: 'All' }, ...SAMPLE_TYPE_CHOICES]

export const typeFilterLabel = (value: TypeFilter) => TYPE_FILTERS.find((t) => t.value === value)?.label ?? value

/** The query of one list page: the search trimmed, both filters left out when unset. */
export function sampleListQuery(page: number, search: string, type: TypeFilter) {
  const q = search.trim()
  return {
    page,
    limit: SAMPLE_PAGE_SIZE,
    ...(q ? { q } : {}),
    ...(type === 'all' ? {} : { sample_type: type }),
  }
}

/** The edit dialog's fields as typed. */
export interface SampleForm {
  title: string
  description: string
  sampleType: SampleType
  /** Empty, or a number as typed (a number field may hand over a number). */
  bpm: string | number
  key: string
  /** In the order chosen. */
  tagIds: number[]
}

export function emptyForm(): SampleForm {
  return { title: '', description: '', sampleType: 'loop', bpm: '', key: '', tagIds: [] }
}

export function formOf(sample: SampleRecord): SampleForm {
  return {
    title: sample.title,
    description: sample.description ?? '',
    sampleType: sample.sample_type,
    bpm: sample.bpm ?? '',
    key: sample.key ?? '',
    tagIds: (sample.tags ?? []).map((t) => t.id),
  }
}

/** An empty tempo field is no tempo; anything else is its number. */
export function bpmValue(field: string | number): number | null {
  const text = String(field).trim()
  return text === '' ? null : Number(text)
}

const textOrNull = (text: string) => text.trim() || null

/** The edit's PATCH: every field, the tags always as a list. */
export function editBody(form: SampleForm) {
  return {
    title: form.title.trim(),
    description: textOrNull(form.description),
    sample_type: form.sampleType,
    tag_ids: [...form.tagIds],
    bpm: bpmValue(form.bpm),
    key: textOrNull(form.key),
  }
}

/** A new sample from the uploaded object; no tags chosen is null, not a list. */
export function createBody(form: SampleForm, objectKey: string) {
  return {
    title: form.title.trim(),
    description: textOrNull(form.description),
    file_path: objectKey,
    sample_type: form.sampleType,
    tag_ids: form.tagIds.length ? [...form.tagIds] : null,
    detect_key: true,
    tag_with_lite_tagger: false,
    lite_tag_global_thresh: NEW_SAMPLE_THRESHOLD,
  }
}

const folded = (text: string) => text.trim().toLowerCase()

/** The tags whose name holds the text, in any case; all of them for an empty text. */
export function matchingTags(tags: readonly TagRecord[], text: string): TagRecord[] {
  const q = folded(text)
  return q ? tags.filter((t) => t.name.toLowerCase().includes(q)) : [...tags]
}

/** A tag of this name may be made: the text is not empty and no tag has that name in any case. */
export function canCreateTag(tags: readonly TagRecord[], text: string): boolean {
  const q = folded(text)
  return q !== '' && !tags.some((t) => t.name.toLowerCase() === q)
}

/** A made tag goes to the front of the list, unless the list has it already. */
export function withCreatedTag(tags: readonly TagRecord[], tag: TagRecord): TagRecord[] {
  return tags.some((t) => t.id === tag.id) ? [...tags] : [tag, ...tags]
}

/** `ids` with `id` added at the end (unless present) or taken out. */
export function withId<T>(ids: readonly T[], id: T, present: boolean): T[] {
  if (!present) return ids.filter((x) => x !== id)
  return ids.includes(id) ? [...ids] : [...ids, id]
}

/** Toggles `id` in `ids`. */
export const toggledId = <T>(ids: readonly T[], id: T): T[] => withId(ids, id, !ids.includes(id))

/** Every one of `more` added after `ids`, each once. */
export function withAll<T>(ids: readonly T[], more: readonly T[]): T[] {
  return more.reduce<T[]>((all, id) => (all.includes(id) ? all : [...all, id]), [...ids])
}
