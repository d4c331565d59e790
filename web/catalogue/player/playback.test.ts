import { describe, expect, it, vi } from 'vitest'
import { audioElementPlayback, type PlaybackEvents } from './playback'

function events(): PlaybackEvents {
  return { onLoad: vi.fn(), onPlay: vi.fn(), onEnd: vi.fn(), onLoadError: vi.fn() }
}

describe('the audio element behind a preview', () => {
  it('is one element in the page at the address while it holds the preview', () => {
    const playback = audioElementPlayback('https://cdn.test/a.mp3', 0.5, events())
    const elements = document.querySelectorAll<HTMLAudioElement>('audio[data-preview-audio]')
    expect(elements).toHaveLength(1)
    expect(elements[0].getAttribute('src')).toBe('https://cdn.test/a.mp3')
    expect(elements[0].volume).toBe(0.5)
    playback.unload()
  })

  it('unloaded: paused, its source emptied (not just removed) and out of the page; the failed empty load is no error of the preview', () => {
    const on = events()
    const playback = audioElementPlayback('https://cdn.test/a.mp3', 1, on)
    const audio = document.querySelector<HTMLAudioElement>('audio[data-preview-audio]')!
    const pause = vi.spyOn(audio, 'pause')
    playback.unload()
    expect(pause).toHaveBeenCalled()
    expect(audio.getAttribute('src')).toBe('')
    expect(audio.isConnected).toBe(false)
    audio.dispatchEvent(new Event('error'))
    expect(on.onLoadError).not.toHaveBeenCalled()
  })

  it.each([
    ['its length is known', 'durationchange', { duration: 2.5, readyState: 1 }, true],
    ['it can play though it tells no length', 'canplay', { duration: 0, readyState: 3 }, true],
    ['it has only its metadata, without a length', 'loadedmetadata', { duration: Number.NaN, readyState: 1 }, false],
  ])('counts as loaded when %s', (_, type, state, loaded) => {
    const on = events()
    const playback = audioElementPlayback('https://cdn.test/a.mp3', 1, on)
    const audio = document.querySelector<HTMLAudioElement>('audio[data-preview-audio]')!
    for (const [name, value] of Object.entries(state)) Object.defineProperty(audio, name, { value, configurable: true })
    audio.dispatchEvent(new Event(type))
    expect(on.onLoad).toHaveBeenCalledTimes(loaded ? 1 : 0)
    playback.unload()
  })
})
