// What a sample is called and what kind it is, guessed from its file name.
import { KNOWN_AUDIO_EXTENSION_SUFFIX } from './audioFiles'

export type SampleType = 'one_shot' | 'preset' | 'loop'

/** "Dark Kick 01.WAV" → "Dark_Kick_01": one audio extension off, blank runs to "_". */
export function titleFromFileName(name: string): string {
  return name.replace(KNOWN_AUDIO_EXTENSION_SUFFIX, '').replace(/\s+/g, '_')
}

// Substrings of the lower-cased whole name; one-shot words win over preset words.
const ONE_SHOT =
  /one[\s\S]?shot|hit|stab|kick|snare|clap|hat|perc|snap|rimshot|crash|shaker|impact|fx|sfx|fill|chop/
const PRESET = /preset|patch|synth[\s\S]?sound|instrument/

export function guessSampleType(name: string): SampleType {
  const lower = name.toLowerCase()
  if (ONE_SHOT.test(lower)) return 'one_shot'
  if (PRESET.test(lower)) return 'preset'
  return 'loop'
}
