import { describe, expect, it } from 'vitest'
import { encodeWav16, reencodeToWav, reencodeWavTo44100, type DecodedAudio, type DecodingContext } from './wav'

function decoded(sampleRate: number, channels: number[][]): DecodedAudio {
  return {
    numberOfChannels: channels.length,
    sampleRate,
    length: channels[0]?.length ?? 0,
    getChannelData: (c) => Float32Array.from(channels[c]),
  }
}

async function view(blob: Blob) {
  const data = new DataView(await blob.arrayBuffer())
  const text = (at: number, n = 4) => String.fromCharCode(...new Uint8Array(data.buffer, at, n))
  return { data, text }
}

describe('encodeWav16', () => {
  it('writes the 44-byte header and nothing else', async () => {
    const blob = encodeWav16(decoded(44100, [[0, 0.5, -0.5]]))
    expect(blob.type).toBe('audio/wav')
    expect(blob.size).toBe(50)
    const { data, text } = await view(blob)
    expect([text(0), text(8), text(12), text(36)]).toEqual(['RIFF', 'WAVE', 'fmt ', 'data'])
    expect(data.getUint32(4, true)).toBe(42)
    expect(data.getUint32(16, true)).toBe(16)
    expect(data.getUint16(20, true)).toBe(1)
    expect(data.getUint16(22, true)).toBe(1)
    expect(data.getUint32(24, true)).toBe(44100)
    expect(data.getUint32(28, true)).toBe(88200)
    expect(data.getUint16(32, true)).toBe(2)
    expect(data.getUint16(34, true)).toBe(16)
    expect(data.getUint32(40, true)).toBe(6)
  })

  it('interleaves six channels frame after frame', async () => {
    const channels = [0, 1, 2, 3, 4, 5].map((c) => [c / 8, -c / 8])
    const { data } = await view(encodeWav16(decoded(48000, channels)))
    expect(data.getUint16(22, true)).toBe(6)
    expect(data.getUint16(32, true)).toBe(12)
    expect(data.getUint32(28, true)).toBe(6 * 2 * 48000)
    expect(data.getUint32(40, true)).toBe(24)
    const samples = Array.from({ length: 12 }, (_, i) => data.getInt16(44 + i * 2, true))
    expect(samples).toEqual([0, 4096, 8192, 12288, 16384, 20480, 0, -4096, -8192, -12288, -16384, -20480])
  })

  it.each([
    [1.0, 32767],
    [-1.0, -32768],
    [0.5, 16384],
    [-0.00002, 0],
    [0.99999, 32767],
    [1.7, 32767],
    [-3, -32768],
    [NaN, 0],
    [Infinity, 32767],
  ])('value %f → %i', async (value, expected) => {
    const { data } = await view(encodeWav16(decoded(44100, [[value]])))
    expect(data.getInt16(44, true)).toBe(expected)
  })

  it('writes a header alone for empty audio', async () => {
    const blob = encodeWav16(decoded(22050, [[], []]))
    const { data } = await view(blob)
    expect(blob.size).toBe(44)
    expect(data.getUint32(4, true)).toBe(36)
  })
})

describe('reencodeWavTo44100', () => {
  // A decoding context that decodes any bytes starting "RIFF" into one
  // second-long frame at 44100 Hz and refuses the rest.
  function fakeContext() {
    const log = { opened: 0, closed: 0, decoded: 0 }
    const open = (): DecodingContext => {
      log.opened++
      return {
        async decodeAudioData(data) {
          log.decoded++
          const head = String.fromCharCode(...new Uint8Array(data, 0, Math.min(4, data.byteLength)))
          if (head !== 'RIFF') throw new DOMException('undecodable', 'EncodingError')
          return decoded(44100, [[0.25, -0.25]])
        },
        async close() {
          log.closed++
        },
      }
    }
    return { open, log }
  }

  it.each([
    ['Kick.WAV', ''],
    ['kick.wav', 'audio/x-wav'],
    ['noname', 'audio/wav'],
  ])('re-encodes %s typed %j and closes the context', async (name, type) => {
    const { open, log } = fakeContext()
    const result = await reencodeWavTo44100(new File(['RIFF....WAVE'], name, { type }), open)
    expect(result.name).toBe(name)
    expect(result.type).toBe('audio/wav')
    const { data } = await view(result)
    expect(data.getUint32(24, true)).toBe(44100)
    expect(data.getUint16(34, true)).toBe(16)
    expect(result.size).toBe(48)
    expect(log).toEqual({ opened: 1, closed: 1, decoded: 1 })
  })

  it('gives other files back unread, with no context opened', async () => {
    const { open, log } = fakeContext()
    const mp3 = new File(['ID3'], 'beat.mp3', { type: 'audio/mpeg' })
    Object.defineProperty(mp3, 'arrayBuffer', { value: () => Promise.reject(new Error('read')) })
    expect(await reencodeWavTo44100(mp3, open)).toBe(mp3)
    const typedWav = new File(['RIFF'], 'beat.wav.mp3', { type: 'audio/x-wav' })
    expect(await reencodeWavTo44100(typedWav, open)).toBe(typedWav)
    expect(log.opened).toBe(0)
  })

  it('gives a damaged WAV back as picked and still closes the context', async () => {
    const { open, log } = fakeContext()
    const damaged = new File(['garbage'], 'broken.wav', { type: 'audio/wav' })
    expect(await reencodeWavTo44100(damaged, open)).toBe(damaged)
    expect(log).toEqual({ opened: 1, closed: 1, decoded: 1 })
  })

  it('gives the file back when no context can be opened, or when closing fails', async () => {
    const file = new File(['RIFF'], 'a.wav')
    expect(
      await reencodeWavTo44100(file, () => {
        throw new Error('no audio')
      }),
    ).toBe(file)
    const closing = await reencodeWavTo44100(file, () => ({
      decodeAudioData: async () => decoded(44100, [[0]]),
      close: () => Promise.reject(new Error('already closed')),
    }))
    expect(closing.type).toBe('audio/wav')
  })
})

describe('reencodeToWav', () => {
  // A context running at `rate` (the device's, whatever it is) that decodes
  // everything but bytes starting "BAD".
  function contextAt(rate: number) {
    const log = { opened: 0, closed: 0 }
    const open = (): DecodingContext => {
      log.opened++
      return {
        async decodeAudioData(data) {
          if (String.fromCharCode(...new Uint8Array(data, 0, 3)) === 'BAD') throw new DOMException('undecodable', 'EncodingError')
          return decoded(rate, [[0.5], [-0.5]])
        },
        async close() {
          log.closed++
        },
      }
    }
    return { open, log }
  }

  it.each([
    ['beat.MP3', 'audio/mpeg', 'beat.wav'],
    ['Loop 1.flac', 'audio/flac', 'Loop 1.wav'],
    ['pad.aif', '', 'pad.wav'],
    ['kick.wav', 'audio/x-wav', 'kick.wav'],
    ['notes.mp3.txt', 'audio/mpeg', 'notes.mp3.txt'],
  ])('rewrites %s (%j) as 16-bit WAV at the context rate named %s', async (name, type, written) => {
    for (const rate of [48000, 22050]) {
      const { open, log } = contextAt(rate)
      const result = await reencodeToWav(new File(['ID3...'], name, { type }), open)
      expect([result.name, result.type]).toEqual([written, 'audio/wav'])
      const { data, text } = await view(result)
      expect([text(0), data.getUint32(24, true), data.getUint16(22, true), data.getUint16(34, true)]).toEqual(['RIFF', rate, 2, 16])
      expect(log).toEqual({ opened: 1, closed: 1 })
    }
  })

  it('gives an undecodable file back as picked and still closes the context', async () => {
    const { open, log } = contextAt(44100)
    const picked = new File(['BAD bytes'], 'broken.flac', { type: 'audio/flac' })
    expect(await reencodeToWav(picked, open)).toBe(picked)
    expect(log).toEqual({ opened: 1, closed: 1 })
  })
})
