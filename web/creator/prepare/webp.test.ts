import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { convertImageToWebp, fitCoverSize, isWebp } from './webp'

describe('fitCoverSize', () => {
  it.each([
    [1600, 1200, 800, 600],
    [500, 300, 500, 300],
    [3000, 1000, 800, 267],
    [1000, 3000, 267, 800],
    [800, 800, 800, 800],
    [1601, 1, 800, 0],
    [2000, 5, 800, 2],
    [0, 0, 0, 0],
    [0, 600, 0, 600],
  ])('%i × %i → %i × %i', (w, h, width, height) => {
    expect(fitCoverSize(w, h)).toEqual({ width, height })
  })
})

describe('isWebp', () => {
  const ascii = (text: string) => new Uint8Array([...text].map((c) => c.charCodeAt(0)))
  it.each([
    ['RIFF\x10\x00\x00\x00WEBPVP8 ', true],
    ['RIFF\x10\x00\x00\x00WEBP', true],
    ['RIFF\x10\x00\x00\x00WAVE', false],
    ['\x89PNG\r\n\x1a\n\x00\x00\x00\x0d', false],
    ['RIFF\x10\x00\x00\x00WEB', false],
    ['', false],
  ])('%j → %s', (text, expected) => {
    expect(isWebp(ascii(text))).toBe(expected)
  })
})

describe('convertImageToWebp', () => {
  // Pictures "load" with the size their blob's text names ("1600x1200"),
  // or fail to load when it names none; the canvas hands back its size.
  class FakeImage {
    naturalWidth = 0
    naturalHeight = 0
    onload: (() => void) | null = null
    onerror: (() => void) | null = null
    set src(url: string) {
      const size = /^(\d+)x(\d+)$/.exec(blobs.get(url) ?? '')
      setTimeout(() => {
        if (!size) return this.onerror?.()
        this.naturalWidth = Number(size[1])
        this.naturalHeight = Number(size[2])
        this.onload?.()
      })
    }
  }
  const texts = new WeakMap<Blob, string>()
  const blobs = new Map<string, string>()
  const revoked: string[] = []
  let drawn: number[] = []

  beforeEach(() => {
    blobs.clear()
    revoked.length = 0
    drawn = []
    let next = 0
    vi.stubGlobal('Image', FakeImage)
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      const url = `blob:fake/${++next}`
      blobs.set(url, texts.get(blob as Blob) ?? '')
      return url
    })
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url))
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
      const canvas = this
      return {
        drawImage: (_: unknown, x: number, y: number, w: number, h: number) => (drawn = [x, y, w, h]),
        getImageData: () => ({ width: canvas.width, height: canvas.height, data: new Uint8ClampedArray(4) }),
      } as unknown as RenderingContext
    })
  })
  afterEach(() => {
    vi.unstubAllGlobals()
    vi.restoreAllMocks()
  })

  function picture(text: string): Blob {
    const blob = new Blob([text])
    texts.set(blob, text)
    return blob
  }
  const webpBytes = new TextEncoder().encode('RIFF\x10\x00\x00\x00WEBPVP8 ').buffer as ArrayBuffer
  const pngBytes = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10, 0, 0, 0, 13]).buffer

  it('scales into 800 × 800 at quality 0.85 and labels only real WebP bytes', async () => {
    const seen: Array<[number, number, number]> = []
    const result = await convertImageToWebp(picture('1600x1200'), async (pixels, quality) => {
      seen.push([pixels.width, pixels.height, quality])
      return webpBytes
    })
    expect(seen).toEqual([[800, 600, 0.85]])
    expect(drawn).toEqual([0, 0, 800, 600])
    expect(result.type).toBe('image/webp')
    expect(revoked).toEqual(['blob:fake/1'])
  })

  it.each([
    ['an encoder that gives PNG bytes', '500x300', async () => pngBytes],
    ['an encoder that fails', '500x300', async () => Promise.reject(new Error('Encoding error.'))],
    ['a zero-sized picture', '0x0', async () => webpBytes],
    ['a picture 0 pixels wide', '0x600', async () => webpBytes],
  ])('fails with "WebP failed" for %s, releasing the address', async (_, size, encoder) => {
    await expect(convertImageToWebp(picture(size), encoder)).rejects.toThrow(/^WebP failed$/)
    expect(revoked).toEqual(['blob:fake/1'])
  })

  it('fails with the load failure when the file is no picture', async () => {
    await expect(convertImageToWebp(picture('not a picture'), async () => webpBytes)).rejects.toThrow('Image load failed')
    expect(revoked).toEqual(['blob:fake/1'])
  })
})
