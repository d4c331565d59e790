// One script for both engines (Chromium and the desktop window): real
// re-encoding of a WAV file through the engine's decoder and real WebP
// covers through the WebAssembly encoder. It reports what came out; the
// tests judge it.
import { convertImageToWebp, reencodeWavTo44100 } from '@/creator/prepare'

/** A 48 kHz 24-bit stereo WAV in the extensible format, a 440 Hz tone at half scale. */
function extensibleWav24(frames: number, rate = 48000, channels = 2): Uint8Array<ArrayBuffer> {
  const dataSize = frames * channels * 3
  const bytes = new Uint8Array(68 + dataSize)
  const view = new DataView(bytes.buffer)
  const text = (at: number, s: string) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)))
  text(0, 'RIFF')
  view.setUint32(4, 60 + dataSize, true)
  text(8, 'WAVE')
  text(12, 'fmt ')
  view.setUint32(16, 40, true)
  view.setUint16(20, 0xfffe, true)
  view.setUint16(22, channels, true)
  view.setUint32(24, rate, true)
  view.setUint32(28, rate * channels * 3, true)
  view.setUint16(32, channels * 3, true)
  view.setUint16(34, 24, true)
  view.setUint16(36, 22, true)
  view.setUint16(38, 24, true)
  view.setUint32(40, 3, true)
  // The PCM sub-format identifier.
  bytes.set([1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71], 44)
  text(60, 'data')
  view.setUint32(64, dataSize, true)
  for (let f = 0; f < frames; f++) {
    const value = Math.round(Math.sin((2 * Math.PI * 440 * f) / rate) * 0.5 * 0x7fffff)
    for (let c = 0; c < channels; c++) {
      const at = 68 + (f * channels + c) * 3
      view.setUint8(at, value & 0xff)
      view.setUint8(at + 1, (value >> 8) & 0xff)
      view.setUint8(at + 2, (value >> 16) & 0xff)
    }
  }
  return bytes
}

async function wavReport(file: File) {
  const view = new DataView(await file.arrayBuffer())
  const text = (at: number) => String.fromCharCode(...new Uint8Array(view.buffer, at, 4))
  let peak = 0
  for (let at = 44; at + 1 < view.byteLength; at += 2) peak = Math.max(peak, Math.abs(view.getInt16(at, true)))
  return {
    name: file.name,
    type: file.type,
    size: file.size,
    riff: text(0),
    riffSize: view.getUint32(4, true),
    wave: text(8),
    fmt: text(12),
    fmtSize: view.getUint32(16, true),
    format: view.getUint16(20, true),
    channels: view.getUint16(22, true),
    rate: view.getUint32(24, true),
    byteRate: view.getUint32(28, true),
    blockAlign: view.getUint16(32, true),
    bits: view.getUint16(34, true),
    data: text(36),
    dataSize: view.getUint32(40, true),
    peak: peak / 32768,
  }
}

function pngOf(width: number, height: number): Promise<Blob> {
  const canvas = document.createElement('canvas')
  canvas.width = width
  canvas.height = height
  const context = canvas.getContext('2d')!
  const gradient = context.createLinearGradient(0, 0, width, height)
  gradient.addColorStop(0, '#e11d48')
  gradient.addColorStop(1, '#2563eb')
  context.fillStyle = gradient
  context.fillRect(0, 0, width, height)
  return new Promise((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('no PNG'))), 'image/png'))
}

async function webpReport(source: Blob) {
  try {
    const webp = await convertImageToWebp(source)
    const head = new Uint8Array(await webp.slice(0, 16).arrayBuffer())
    const bitmap = await createImageBitmap(webp)
    return {
      type: webp.type,
      head: String.fromCharCode(...head).replace(/[^\x20-\x7e]/g, '.'),
      width: bitmap.width,
      height: bitmap.height,
    }
  } catch (error) {
    return { error: error instanceof Error ? error.message : String(error) }
  }
}

export async function runConversionProbe() {
  const picked = new File([extensibleWav24(12000)], 'Tone 48k.wav', { type: 'audio/x-wav' })
  const started = performance.now()
  const wav = await wavReport(await reencodeWavTo44100(picked))
  const png = await pngOf(1600, 1200)
  const wide = await pngOf(3000, 1000)
  return {
    wav,
    pngHead: String.fromCharCode(...new Uint8Array(await png.slice(0, 4).arrayBuffer())).slice(1),
    cover: await webpReport(png),
    wideCover: await webpReport(wide),
    notAPicture: await webpReport(new Blob(['plain text'], { type: 'text/plain' })),
    ms: Math.round(performance.now() - started),
  }
}

export type ConversionReport = Awaited<ReturnType<typeof runConversionProbe>>
