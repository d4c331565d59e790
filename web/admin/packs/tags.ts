// A pack's tags as the edit dialog shows them: gathered from its samples
// (the pack record has none), filtered and grouped under category labels.
import type { SampleRecord, TagRecord } from '@/core/api/types'
import { TAG_CATEGORIES } from '@/catalogue/filters/tagPicker'

/** Only this many samples are read for a pack's tags. */
export const TAG_SAMPLES_READ = 50

/** Each tag once, in the order first met (samples in order, then each sample's tags). */
export function tagUnion(samples: readonly Pick<SampleRecord, 'tags'>[]): TagRecord[] {
  const seen = new Map<number, TagRecord>()
  for (const sample of samples) for (const tag of sample.tags ?? []) if (!seen.has(tag.id)) seen.set(tag.id, tag)
  return [...seen.values()]
}

export function categoryLabel(category: string | null | undefined): string {
  const key = category || 'other'
  return TAG_CATEGORIES.find((c) => c.category === key)?.label ?? key
}

/** Tags whose name holds the filter text, grouped by category in the order the groups first come. */
export function groupPackTags(tags: readonly TagRecord[], filter: string) {
  const needle = filter.trim().toLowerCase()
  const groups = new Map<string, { label: string; tags: TagRecord[] }>()
  for (const tag of tags) {
    if (needle && !tag.name.toLowerCase().includes(needle)) continue
    const key = tag.category || 'other'
    if (!groups.has(key)) groups.set(key, { label: categoryLabel(key), tags: [] })
    groups.get(key)!.tags.push(tag)
  }
  return [...groups.values()]
}

/** The hint under the confidence slider. */
export function confidenceHint(value: number): string {
  if (value < 0.25) return 'Много тегов, выше шум'
  if (value > 0.6) return 'Мало тегов, выше точность'
  return 'Баланс точности и охвата'
}
