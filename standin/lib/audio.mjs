// Short generated audio for the seeded catalogue: a decaying tone per note,
// as 16-bit mono WAV built here, and MP3/FLAC made from it by lame and flac
// (or sox) when they are installed. Without them only WAV is offered.
import { execFile } from 'node:child_process'
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

export const SAMPLE_RATE = 22050

/** PCM16 mono WAV of `seconds` of a decaying tone at `hz`, pulsed at `bpm` when given. */
export function makeWav(hz, seconds, bpm = null) {
  const frames = Math.round(SAMPLE_RATE * seconds)
  const data = Buffer.alloc(frames * 2)
  const beat = bpm ? (60 / bpm) * SAMPLE_RATE : frames
  for (let i = 0; i < frames; i++) {
    const t = i / SAMPLE_RATE
    const envelope = Math.exp(-((i % beat) / SAMPLE_RATE) * 4)
    const v = Math.sin(2 * Math.PI * hz * t) * envelope * 0.6
    data.writeInt16LE(Math.round(v * 32767), i * 2)
  }
  const header = Buffer.alloc(44)
  header.write('RIFF', 0, 'ascii')
  header.writeUInt32LE(36 + data.length, 4)
  header.write('WAVE', 8, 'ascii')
  header.write('fmt ', 12, 'ascii')
  header.writeUInt32LE(16, 16)
  header.writeUInt16LE(1, 20) // PCM
  header.writeUInt16LE(1, 22) // mono
  header.writeUInt32LE(SAMPLE_RATE, 24)
  header.writeUInt32LE(SAMPLE_RATE * 2, 28)
  header.writeUInt16LE(2, 32)
  header.writeUInt16LE(16, 34)
  header.write('data', 36, 'ascii')
  header.writeUInt32LE(data.length, 40)
  return Buffer.concat([header, data])
}

/** `count` peak values in 0..1 over the PCM data of a WAV made by makeWav. */
export function peaksOf(wav, count = 64) {
  const samples = (wav.length - 44) / 2
  const step = Math.max(1, Math.floor(samples / count))
  const peaks = []
  for (let p = 0; p < count; p++) {
    let max = 0
    for (let i = p * step; i < Math.min(samples, (p + 1) * step); i++) {
      max = Math.max(max, Math.abs(wav.readInt16LE(44 + i * 2)) / 32768)
    }
    peaks.push(Math.round(max * 1000) / 1000)
  }
  return peaks
}

function run(cmd, args) {
  return new Promise((resolve) => execFile(cmd, args, { timeout: 20_000 }, (err) => resolve(!err)))
}

const encoders = {
  mp3: [
    (src, dst) => ['lame', ['--quiet', '-b', '64', src, dst]],
    (src, dst) => ['sox', [src, dst]],
  ],
  flac: [
    (src, dst) => ['flac', ['--silent', '--force', '-o', dst, src]],
    (src, dst) => ['sox', [src, dst]],
  ],
}

// Conversions are the slow part of seeding; every stand-in of the process shares them.
const converted = new Map()

/** The WAV converted to `format` ("mp3" or "flac"), or null when no encoder is installed. */
export function convert(wav, format, cacheKey) {
  const key = `${format}:${cacheKey}`
  if (!converted.has(key)) converted.set(key, encode(wav, format))
  return converted.get(key)
}

async function encode(wav, format) {
  const dir = await mkdtemp(join(tmpdir(), 'lirvat-standin-'))
  try {
    const src = join(dir, 'in.wav')
    const dst = join(dir, `out.${format}`)
    await writeFile(src, wav)
    for (const make of encoders[format]) {
      const [cmd, args] = make(src, dst)
      if (await run(cmd, args)) return await readFile(dst)
    }
    return null
  } finally {
    await rm(dir, { recursive: true, force: true })
  }
}
