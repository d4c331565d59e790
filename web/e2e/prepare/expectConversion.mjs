// What the conversion script must report in every engine (node's assert, so
// the desktop window's tests share it).
import assert from 'node:assert/strict'

export function expectConversion(report) {
  const { wav } = report
  const frames = wav.dataSize / 4
  assert.deepEqual(
    { ...wav, peak: undefined },
    {
      name: 'Tone 48k.wav',
      type: 'audio/wav',
      size: 44 + wav.dataSize,
      riff: 'RIFF',
      riffSize: 36 + wav.dataSize,
      wave: 'WAVE',
      fmt: 'fmt ',
      fmtSize: 16,
      format: 1,
      channels: 2,
      rate: 44100,
      byteRate: 44100 * 4,
      blockAlign: 4,
      bits: 16,
      data: 'data',
      dataSize: wav.dataSize,
      peak: undefined,
    },
  )
  // 0.25 s at 48 kHz resampled to 44.1 kHz, the tone's level kept.
  assert.ok(Math.abs(frames - 11025) <= 2, `${frames} frames`)
  assert.ok(wav.peak > 0.45 && wav.peak < 0.55, `peak ${wav.peak}`)

  assert.equal(report.pngHead, 'PNG')
  assert.equal(report.cover.type, 'image/webp')
  assert.match(report.cover.head, /^RIFF....WEBPVP8/)
  assert.deepEqual([report.cover.width, report.cover.height], [800, 600])
  assert.deepEqual([report.wideCover.width, report.wideCover.height], [800, 267])
  assert.deepEqual(report.notAPicture, { error: 'Image load failed' })
}
