// The applied search filters, and how they travel to the page address and
// to the sample search.
import type { LocationQuery, LocationQueryValue } from 'vue-router'
import { NOTE_NAMES, type SampleSearchQuery } from '@/core/api/types'

export type FilterSampleType = 'loop' | 'one_shot'

export interface FilterModel {
  /** Tag ids in the order they were chosen. */
  tags: number[]
  /** [minimum, maximum]; 0 and 200 mean no bound. */
  bpm: [number, number]
  searchTerm: string
  /** Note name, "m" appended for minor. */
  key: string | null
  sample_type: FilterSampleType | null
}

export const BPM_MIN = 0
export const BPM_MAX = 200

export function defaultFilters(): FilterModel {
  return { tags: [], bpm: [BPM_MIN, BPM_MAX], searchTerm: '', key: null, sample_type: null }
}

export function copyFilters(model: FilterModel): FilterModel {
  return { ...model, tags: [...model.tags], bpm: [model.bpm[0], model.bpm[1]] }
}

export function isFilterSampleType(value: unknown): value is FilterSampleType {
  return value === 'loop' || value === 'one_shot'
}

const KEY_PATTERN = new RegExp(`^(${NOTE_NAMES.map((n) => n.replace('#', '\\#')).join('|')})m?$`)

export function isMusicalKey(value: unknown): value is string {
  return typeof value === 'string' && KEY_PATTERN.test(value)
}

function firstValue(value: LocationQueryValue | LocationQueryValue[] | undefined): string | null {
  const v = Array.isArray(value) ? value[0] : value
  return typeof v === 'string' ? v : null
}

/** Whole-number reading of an address value; `fallback` when absent, not a number, 0 or negative. */
function readBound(raw: string | null, fallback: number): number {
  if (raw === null) return fallback
  const n = Number.parseInt(raw, 10)
  return Number.isFinite(n) && n > 0 ? n : fallback
}

/** Reads the filters from the page address; malformed values fall back to defaults. */
export function filtersFromQuery(query: LocationQuery): FilterModel {
  const tags = (firstValue(query.tags) ?? '')
    .split(',')
    .filter((part) => part.trim() !== '')
    .map(Number)
    .filter((id) => Number.isInteger(id))
  const key = firstValue(query.key)
  const type = firstValue(query.sample_type)
  return {
    tags,
    bpm: [readBound(firstValue(query.bpm_min), BPM_MIN), readBound(firstValue(query.bpm_max), BPM_MAX)],
    searchTerm: firstValue(query.q) ?? '',
    key: isMusicalKey(key) ? key : null,
    sample_type: isFilterSampleType(type) ? type : null,
  }
}

/** Only the keys whose value differs from the default. */
export function filtersToQuery(model: FilterModel): Record<string, string> {
  const query: Record<string, string> = {}
  if (model.searchTerm) query.q = model.searchTerm
  if (model.tags.length) query.tags = model.tags.join(',')
  if (model.bpm[0] !== BPM_MIN) query.bpm_min = String(model.bpm[0])
  if (model.bpm[1] !== BPM_MAX) query.bpm_max = String(model.bpm[1])
  if (model.key) query.key = model.key
  if (model.sample_type) query.sample_type = model.sample_type
  return query
}

export function filtersToSearchQuery(model: FilterModel, packId?: string | null): SampleSearchQuery {
  const query: SampleSearchQuery = {}
  if (model.searchTerm) query.q = model.searchTerm
  if (model.tags.length) query.tags = [...model.tags]
  if (model.bpm[0] !== BPM_MIN) query.bpm_min = model.bpm[0]
  if (model.bpm[1] !== BPM_MAX) query.bpm_max = model.bpm[1]
  if (model.key) query.key = model.key
  if (model.sample_type) query.sample_type = model.sample_type
  if (packId) query.pack_id = packId
  return query
}

export function isBpmDefault(bpm: readonly [number, number]): boolean {
  return bpm[0] === BPM_MIN && bpm[1] === BPM_MAX
}

export function hasAnyFilter(model: FilterModel): boolean {
  return model.tags.length > 0 || !isBpmDefault(model.bpm) || model.searchTerm !== '' || !!model.key || !!model.sample_type
}

export function sortedTags(tags: readonly number[]): number[] {
  return [...tags].sort((a, b) => a - b)
}

export function sameTagSet(a: readonly number[], b: readonly number[]): boolean {
  const x = sortedTags(a)
  const y = sortedTags(b)
  return x.length === y.length && x.every((id, i) => id === y[i])
}

/** Whether the working copy would change the search; the tempo range does not count here. */
export function differsFromModel(working: FilterModel, model: FilterModel): boolean {
  return (
    !sameTagSet(working.tags, model.tags) ||
    working.searchTerm !== model.searchTerm ||
    working.key !== model.key ||
    working.sample_type !== model.sample_type
  )
}

export function sameFilters(a: FilterModel, b: FilterModel): boolean {
  return (
    a.tags.length === b.tags.length &&
    a.tags.every((id, i) => id === b.tags[i]) &&
    a.bpm[0] === b.bpm[0] &&
    a.bpm[1] === b.bpm[1] &&
    a.searchTerm === b.searchTerm &&
    a.key === b.key &&
    a.sample_type === b.sample_type
  )
}

/**
 * A new search text that differs from the previous one in more than half of
 * its positions starts a new search, so the selected tags are dropped.
 */
export function textReplacesSearch(previous: string, next: string): boolean {
  if (!previous || !next) return false
  const length = Math.max(previous.length, next.length)
  let differing = 0
  for (let i = 0; i < length; i++) if (previous[i] !== next[i]) differing++
  return differing / length > 0.5
}

export type KeyMode = 'major' | 'minor'

export interface KeyParts {
  note: string | null
  mode: KeyMode | null
}

export function splitKey(key: string | null): KeyParts {
  if (!key) return { note: null, mode: null }
  return key.endsWith('m') ? { note: key.slice(0, -1), mode: 'minor' } : { note: key, mode: 'major' }
}

export function composeKey(note: string | null, mode: KeyMode | null): string | null {
  if (!note) return null
  return (mode ?? 'major') === 'minor' ? `${note}m` : note
}
