// Which picked or dropped files are worth uploading as samples: a name or
// media type that says audio, confirmed by the file's first bytes.

export const KNOWN_AUDIO_EXTENSIONS = ['wav', 'mp3', 'aif', 'aiff', 'flac', 'ogg', 'aac', 'm4a', 'opus'] as const

/** A point and one of the known audio extensions at the end of a name, any letter case. */
export const KNOWN_AUDIO_EXTENSION_SUFFIX = new RegExp(`\\.(${KNOWN_AUDIO_EXTENSIONS.join('|')})$`, 'i')

/** Hidden files (.DS_Store, ._kick.wav) never count, whatever their type. */
export function isAudioCandidate(file: Pick<File, 'name' | 'type'>): boolean {
  if (file.name.startsWith('.')) return false
  return file.type.startsWith('audio/') || KNOWN_AUDIO_EXTENSION_SUFFIX.test(file.name)
}

const SIGNATURE_BYTES = 12

function startsWith(bytes: Uint8Array, text: string, at = 0): boolean {
  if (bytes.length < at + text.length) return false
  for (let i = 0; i < text.length; i++) if (bytes[at + i] !== text.charCodeAt(i)) return false
  return true
}

/** True for the first bytes of a RIFF, MP3, FLAC, Ogg, AIFF/AIFC or MPEG-4 file. */
export function isAudioSignature(bytes: Uint8Array): boolean {
  return (
    startsWith(bytes, 'RIFF') ||
    startsWith(bytes, 'ID3') ||
    (bytes.length >= 2 && bytes[0] === 0xff && (bytes[1] & 0xe0) === 0xe0) ||
    startsWith(bytes, 'fLaC') ||
    startsWith(bytes, 'OggS') ||
    (startsWith(bytes, 'FORM') && startsWith(bytes, 'AIF', 8)) ||
    startsWith(bytes, 'ftyp', 4)
  )
}

/** Reads only the first 12 bytes; an unreadable file is not audio. */
export async function hasAudioSignature(file: Blob): Promise<boolean> {
  try {
    return isAudioSignature(new Uint8Array(await file.slice(0, SIGNATURE_BYTES).arrayBuffer()))
  } catch {
    return false
  }
}

/** The audio files among `files`, in the order given, whichever read ends first. */
export async function filterAudioFiles<T extends File>(files: readonly T[]): Promise<T[]> {
  const candidates = files.filter(isAudioCandidate)
  const passed = await Promise.all(candidates.map(hasAudioSignature))
  return candidates.filter((_, i) => passed[i])
}
