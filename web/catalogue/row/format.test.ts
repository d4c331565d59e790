import { describe, expect, it } from 'vitest'
import { displayKey, displayTitle, formatChip, formatDuration, processingLabel } from './format'

describe('row texts', () => {
  it.each([
    [undefined, '00:00'],
    [0, '00:00'],
    [0.4, '00:00'],
    [7.9, '00:07'],
    [65, '01:05'],
    [600, '10:00'],
    [3725, '62:05'],
    [Number.NaN, '00:00'],
    [-3, '00:00'],
  ])('duration %s shows %s', (seconds, shown) => {
    expect(formatDuration(seconds as number | undefined)).toBe(shown)
  })

  it.each([
    ['Am', 'Am'],
    ['C#', 'C#'],
    [null, '-'],
    ['', '-'],
  ])('key %j shows %j', (key, shown) => expect(displayKey(key)).toBe(shown))

  it.each([
    ['Deep___Kick', 'Deep   Kick'],
    ['_lead_', ' lead '],
    ['Plain', 'Plain'],
  ])('title %j shows %j', (title, shown) => expect(displayTitle(title)).toBe(shown))

  it.each([
    ['samples/pack-1/smp-01.mp3', 'MP3'],
    ['samples/pack.v2/take', ''],
    ['take.flac', 'FLAC'],
    [null, ''],
  ])('format chip of %j is %j', (path, chip) => expect(formatChip(path)).toBe(chip))

  it.each([
    ['processing_metadata', 'artist', 'Обрабатывается...'],
    ['processing_tags', 'admin', 'Вычисляются теги...'],
    ['processing_metadata_and_tags', 'moderator', 'Обрабатывается...'],
    ['something_new', 'admin', ''],
    ['processing_tags', 'user', null],
    ['ready', 'admin', null],
    [null, 'admin', null],
  ])('status %s seen by %s: %j', (status, role, text) => {
    expect(processingLabel(status, role)?.text ?? null).toBe(text)
  })
})
