// Fixed texts and colours of the filter panel.
import type { TagCategory } from '@/core/api/types'
import type { FilterSampleType } from './filterModel'

export const SEARCH_PLACEHOLDERS = ['Поиск...', 'Название или тег...']

export const TYPE_OPTIONS: { value: FilterSampleType | null; label: string }[] = [
  { value: null, label: 'Все' },
  { value: 'loop', label: 'Loop' },
  { value: 'one_shot', label: 'One-shot' },
]

export function typeLabel(value: FilterSampleType | null): string {
  return TYPE_OPTIONS.find((o) => o.value === value)?.label ?? 'Все'
}

const CATEGORY_CHIP: Record<TagCategory, string> = {
  genre: 'border-pink-500/40 bg-pink-500/15 text-pink-200',
  instrument: 'border-blue-500/40 bg-blue-500/15 text-blue-200',
  mood: 'border-green-500/40 bg-green-500/15 text-green-200',
  character: 'border-amber-500/40 bg-amber-500/15 text-amber-200',
  other: 'border-neutral-500/40 bg-neutral-500/15 text-neutral-200',
}

export function tagChipClass(category: string | undefined): string {
  return CATEGORY_CHIP[(category ?? 'other') as TagCategory] ?? CATEGORY_CHIP.other
}

/** The twelve keys of one octave with the frequency named in each key's label. */
export const PIANO_NOTES: { note: string; hz: number; black: boolean; slot: number }[] = [
  { note: 'C', hz: 261.63, black: false, slot: 0 },
  { note: 'C#', hz: 277.18, black: true, slot: 0 },
  { note: 'D', hz: 293.66, black: false, slot: 1 },
  { note: 'D#', hz: 311.13, black: true, slot: 1 },
  { note: 'E', hz: 329.63, black: false, slot: 2 },
  { note: 'F', hz: 349.23, black: false, slot: 3 },
  { note: 'F#', hz: 369.99, black: true, slot: 3 },
  { note: 'G', hz: 392, black: false, slot: 4 },
  { note: 'G#', hz: 415.3, black: true, slot: 4 },
  { note: 'A', hz: 440, black: false, slot: 5 },
  { note: 'A#', hz: 466.16, black: true, slot: 5 },
  { note: 'B', hz: 493.88, black: false, slot: 6 },
]

export function pianoKeyLabel(note: string, hz: number): string {
  return `${note} key, ${hz.toFixed(2)} Hz`
}
