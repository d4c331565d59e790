// Audio as 16-bit PCM WAV: the encoder, and the re-encoding of picked WAV
// files at 44.1 kHz through the web view's decoder.

/** What the decoder hands back (an AudioBuffer has this shape). */
export interface DecodedAudio {
  readonly numberOfChannels: number
  readonly sampleRate: number
  readonly length: number
  getChannelData(channel: number): Float32Array
}

/** The part of an audio context that decoding needs; close releases it. */
export interface DecodingContext {
  decodeAudioData(data: ArrayBuffer): Promise<DecodedAudio>
  close(): Promise<void>
}

const HEADER_BYTES = 44

function writeText(view: DataView, offset: number, text: string): void {
  for (let i = 0; i < text.length; i++) view.setUint8(offset + i, text.charCodeAt(i))
}

/** -1..1 to a signed 16-bit value: ×32768, clamped, truncated; NaN is silence. */
export function toInt16(x: number): number {
  if (Number.isNaN(x)) return 0
  return Math.trunc(Math.min(32767, Math.max(-32768, x * 32768)))
}

/** A 44-byte-header PCM WAV of the audio, channels interleaved, nothing else. */
export function encodeWav16(audio: DecodedAudio): Blob {
  const channels = audio.numberOfChannels
  const frames = audio.length
  const dataSize = frames * channels * 2
  const buffer = new ArrayBuffer(HEADER_BYTES + dataSize)
  const view = new DataView(buffer)
  writeText(view, 0, 'RIFF')
  view.setUint32(4, 36 + dataSize, true)
  writeText(view, 8, 'WAVE')
  writeText(view, 12, 'fmt ')
  view.setUint32(16, 16, true)
  view.setUint16(20, 1, true)
  view.setUint16(22, channels, true)
  view.setUint32(24, audio.sampleRate, true)
  view.setUint32(28, audio.sampleRate * channels * 2, true)
  view.setUint16(32, channels * 2, true)
  view.setUint16(34, 16, true)
  writeText(view, 36, 'data')
  view.setUint32(40, dataSize, true)

  for (let c = 0; c < channels; c++) {
    const data = audio.getChannelData(c)
    for (let f = 0; f < frames; f++) view.setInt16(HEADER_BYTES + (f * channels + c) * 2, toInt16(data[f]), true)
  }
  return new Blob([buffer], { type: 'audio/wav' })
}

export const REENCODE_RATE = 44100

function openContextAt44100(): DecodingContext {
  return new AudioContext({ sampleRate: REENCODE_RATE })
}

/** Only WAV is rewritten; the window types a picked .wav "audio/x-wav", so the name counts too. */
export function isWavFile(file: Pick<File, 'name' | 'type'>): boolean {
  return file.type === 'audio/wav' || file.name.toLowerCase().endsWith('.wav')
}

/** The file decoded and written again as 16-bit PCM under `name`; null when it cannot be. The context is closed whatever happens. */
async function decodeToWav(file: File, openContext: () => DecodingContext, name: string): Promise<File | null> {
  let context: DecodingContext | undefined
  try {
    context = openContext()
    const audio = await context.decodeAudioData(await file.arrayBuffer())
    return new File([encodeWav16(audio)], name, { type: 'audio/wav', lastModified: file.lastModified })
  } catch {
    return null
  } finally {
    await context?.close().catch(() => {})
  }
}

/**
 * A WAV file decoded at 44.1 kHz and written again as 16-bit PCM under the
 * same name. Other files, and any file that cannot be decoded, come back as
 * picked.
 */
export async function reencodeWavTo44100(
  file: File,
  openContext: () => DecodingContext = openContextAt44100,
): Promise<File> {
  if (!isWavFile(file)) return file
  return (await decodeToWav(file, openContext, file.name)) ?? file
}

// The context's own rate is the audio output's.
function openContextAtDeviceRate(): DecodingContext {
  return new AudioContext()
}

const REWRITTEN_EXTENSION = /\.(?:mp3|aif|aiff|flac|ogg|aac|m4a|opus)$/i

/** "beat.MP3" → "beat.wav"; any other name (a ".wav" one too) stays. */
export function wavFileName(name: string): string {
  return name.replace(REWRITTEN_EXTENSION, '.wav')
}

/**
 * Any audio file decoded at the context's default rate and written as
 * 16-bit PCM WAV, named by wavFileName; a file that cannot be decoded comes
 * back as picked.
 */
export async function reencodeToWav(file: File, openContext: () => DecodingContext = openContextAtDeviceRate): Promise<File> {
  return (await decodeToWav(file, openContext, wavFileName(file.name))) ?? file
}
