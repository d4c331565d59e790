import { describe, expect, it } from 'vitest'
import { guessSampleType, titleFromFileName } from './sampleNames'

describe('titleFromFileName', () => {
  it.each([
    ['Dark Kick 01.WAV', 'Dark_Kick_01'],
    ['  pad  loop.mp3.wav', '_pad_loop.mp3'],
    ['kick.wav ', 'kick.wav_'],
    ['Bass\t\n Line.flac', 'Bass_Line'],
    ['readme.txt', 'readme.txt'],
    ['Already_Under__scored-.Opus', 'Already_Under__scored-'],
    ['.wav', ''],
  ])('%j → %j', (name, title) => {
    expect(titleFromFileName(name)).toBe(title)
  })
})

describe('guessSampleType', () => {
  it.each([
    ['Trap Hat 03.wav', 'one_shot'],
    ['Whatever.wav', 'one_shot'],
    ['Synth Sound 1.wav', 'preset'],
    ['synth_sound.wav', 'preset'],
    ['SynthSound.wav', 'preset'],
    ['Synth  Sound.wav', 'loop'],
    ['Preset FX.wav', 'one_shot'],
    ['Chill Pad 90bpm.wav', 'loop'],
    ['One-Shot Bass.wav', 'one_shot'],
    ['one shot.wav', 'one_shot'],
    ['oneshot.wav', 'one_shot'],
    ['one__shot.wav', 'loop'],
    ['Strings Instrument.wav', 'preset'],
    ['Lead Patch.fxp', 'one_shot'],
    ['Lead Patch.wav', 'preset'],
  ])('%j → %s', (name, type) => {
    expect(guessSampleType(name)).toBe(type)
  })
})
