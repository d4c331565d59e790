import { describe, expect, it } from 'vitest'
import { cleanSampleTitle } from './cleanSampleTitle'

const TAGS = ['@drum_kits', '@drum', '@Loops.Top', '@a+b']

describe('cleanSampleTitle', () => {
  it.each([
    ['  --Kick__ 01--.wav', 'Kick_01'],
    ['Dark Kick @drum 01.wav', 'Dark_Kick_01'],
    ['@drum.wav', 'sample'],
    ['__ @drum -- @drum_kits__.FLAC', 'sample'],
    // The first tag of the list that matches at a place is taken.
    ['Snare @drum_kits 2.wav', 'Snare_2'],
    ['Snare_@DRUM_KITS-2.mp3', 'Snare_2'],
    // Pattern characters in a tag are matched as they stand.
    ['Pad @Loops.Top.wav', 'Pad'],
    ['Pad @LoopsxTop.wav', 'Pad_@LoopsxTop'],
    ['Hit @a+b.wav', 'Hit'],
    ['Hit @aab.wav', 'Hit_@aab'],
    ['loop.mp3.wav', 'loop.mp3'],
    ['Keys.txt', 'Keys.txt'],
  ])('%j gives %j', (name, title) => {
    expect(cleanSampleTitle(name, TAGS)).toBe(title)
  })

  it('without tags only tidies the separators', () => {
    expect(cleanSampleTitle('  Vox  @drum .wav', [])).toBe('Vox_@drum')
  })
})
