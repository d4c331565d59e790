import { describe, expect, it } from 'vitest'
import { filterAudioFiles, hasAudioSignature, isAudioCandidate } from './audioFiles'

const bytes = (...parts: Array<string | number[]>) =>
  new Uint8Array(parts.flatMap((p) => (typeof p === 'string' ? [...p].map((c) => c.charCodeAt(0)) : p)))
const file = (name: string, type = '', content: Uint8Array<ArrayBuffer> = bytes('RIFF')) => new File([content], name, { type })

describe('isAudioCandidate', () => {
  it.each([
    ['.DS_Store', 'audio/wav', false],
    ['._kick.wav', 'audio/wav', false],
    ['.hidden.mp3', '', false],
    ['loop.WAV', '', true],
    ['notes.txt', 'audio/mpeg', true],
    ['notes.txt', 'text/plain', false],
    ['beat.Opus', 'application/octet-stream', true],
    ['beat.wav.txt', '', false],
    ['wav', '', false],
  ])('%s typed %j → %s', (name, type, expected) => {
    expect(isAudioCandidate({ name, type })).toBe(expected)
  })
})

describe('hasAudioSignature', () => {
  it.each([
    ['RIFF and one byte', bytes('RIFF', [0]), true],
    ['RIFF of a non-audio file', bytes('RIFF', [0, 0, 0, 0], 'AVI '), true],
    ['ID3 alone', bytes('ID3'), true],
    ['empty', bytes(), false],
    ['RIF only', bytes('RIF'), false],
    ['AAC ADTS FF F1', bytes([0xff, 0xf1, 0x50]), true],
    ['MPEG frame FF FB', bytes([0xff, 0xfb]), true],
    ['FF alone', bytes([0xff]), false],
    ['FF C0', bytes([0xff, 0xc0]), false],
    ['fLaC', bytes('fLaC'), true],
    ['OggS', bytes('OggS'), true],
    ['FORM…AIFF', bytes('FORM', [0, 0, 0, 9], 'AIFF'), true],
    ['FORM…AIFC', bytes('FORM', [0, 0, 0, 9], 'AIFC'), true],
    ['FORM cut before AIF', bytes('FORM', [0, 0, 0, 9], 'AI'), false],
    ['FORM of another kind', bytes('FORM', [0, 0, 0, 9], '8SVX'), false],
    ['ftyp at 4', bytes([0, 0, 0, 0x20], 'ftypM4A '), true],
    ['ftyp at 0', bytes('ftyp'), false],
    ['text', bytes('hello world!'), false],
  ])('%s → %s', async (_, content, expected) => {
    expect(await hasAudioSignature(new Blob([content]))).toBe(expected)
  })

  it('reads no more than 12 bytes', async () => {
    const sliced: number[][] = []
    const blob = new Blob([bytes('xxxxxxxxxxxxRIFF')])
    const spy = Object.assign(Object.create(blob), {
      slice: (start: number, end: number) => (sliced.push([start, end]), blob.slice(start, end)),
    })
    expect(await hasAudioSignature(spy)).toBe(false)
    expect(sliced).toEqual([[0, 12]])
  })

  it('gives false when the read fails', async () => {
    const broken = { slice: () => ({ arrayBuffer: () => Promise.reject(new Error('gone')) }) } as unknown as Blob
    expect(await hasAudioSignature(broken)).toBe(false)
  })
})

describe('filterAudioFiles', () => {
  // A file whose first bytes arrive after `delay` ms.
  function slowFile(name: string, content: Uint8Array<ArrayBuffer>, delay: number): File {
    const real = new File([content], name, { type: 'audio/wav' })
    return Object.assign(Object.create(real), {
      name,
      type: real.type,
      slice: () => ({
        arrayBuffer: () => new Promise<ArrayBuffer>((r) => setTimeout(async () => r(await real.arrayBuffer()), delay)),
      }),
    })
  }

  it('keeps the input order whichever read ends first', async () => {
    const files = [
      slowFile('a.wav', bytes('RIFF'), 30),
      slowFile('b.wav', bytes('junk'), 0),
      slowFile('c.wav', bytes('ID3'), 10),
      slowFile('d.wav', bytes('OggS'), 0),
    ]
    expect((await filterAudioFiles(files)).map((f) => f.name)).toEqual(['a.wav', 'c.wav', 'd.wav'])
  })

  it('drops non-candidates without reading them and keeps candidates that pass', async () => {
    const result = await filterAudioFiles([
      file('._kick.wav', 'audio/wav'),
      file('notes.txt', 'audio/mpeg', bytes('plain text')),
      file('cover.png', 'image/png', bytes('RIFF')),
      file('Kick.WAV'),
    ])
    expect(result.map((f) => f.name)).toEqual(['Kick.WAV'])
  })
})
