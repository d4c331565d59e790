// Fixed texts and colours of the upload wizards.
import type { TagCategory } from '@/core/api/types'

export const THRESHOLD_MIN = 0.1
export const THRESHOLD_MAX = 0.9
export const THRESHOLD_STEP = 0.05
export const THRESHOLD_START = 0.35

/** The hint under the confidence slider. */
export function thresholdHint(threshold: number): string {
  // Compared in hundredths: the slider's steps are not exact in binary.
  const hundredths = Math.round(threshold * 100)
  if (hundredths < 25) return 'Много тегов, выше шум'
  if (hundredths > 60) return 'Мало тегов, выше точность'
  return 'Баланс'
}

const CATEGORY_CLASSES: Record<TagCategory, string> = {
  genre: 'border-amber-500/40 bg-amber-500/15 text-amber-200',
  instrument: 'border-sky-500/40 bg-sky-500/15 text-sky-200',
  mood: 'border-violet-500/40 bg-violet-500/15 text-violet-200',
  character: 'border-pink-500/40 bg-pink-500/15 text-pink-200',
  other: 'border-neutral-500/40 bg-neutral-500/15 text-neutral-300',
}

/** Chip colours by tag category; any further category is muted grey. */
export const TAG_CATEGORY_CLASSES: Readonly<Record<string, string>> = CATEGORY_CLASSES

export function tagCategoryClass(category: string | null | undefined): string {
  return TAG_CATEGORY_CLASSES[category ?? 'other'] ?? CATEGORY_CLASSES.other
}

/** The accept list of the file picker of the sample step. */
export const AUDIO_ACCEPT = 'audio/*,.wav,.mp3,.flac,.aiff,.aif,.ogg,.m4a,.opus'
