import { describe, expect, it } from 'vitest'
import { fitCoverSize, isWebp } from './webp'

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
