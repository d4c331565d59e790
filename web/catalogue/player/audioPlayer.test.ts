import { describe, expect, it, vi } from 'vitest'
import { createAudioPlayer } from './audioPlayer'
import { fakePlaybackFactory } from '@/test-support/fakePlayback'

function setup() {
  const fakes = fakePlaybackFactory()
  return { player: createAudioPlayer(fakes.factory), created: fakes.created }
}

describe('shared audio player', () => {
  it('keeps one sample: loading another unloads the first, the same one is kept', () => {
    const { player, created } = setup()
    player.load('a.mp3', 'a')
    player.load('a.mp3', 'a')
    expect(created).toHaveLength(1)
    player.load('b.mp3', 'b')
    expect(created).toHaveLength(2)
    expect(created[0].unloaded).toBe(true)
    expect(player.currentSampleId).toBe('b')
  })

  it.each([
    ['length known', (f: { finishLoading(): void }) => f.finishLoading(), true],
    ['load error', (f: { failLoading(): void }) => f.failLoading(), false],
  ])('the wait for the length ends on %s', async (_, outcome, ok) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { player, created } = setup()
    player.load('a.mp3', 'a')
    const waiting = player.whenLoaded()
    outcome(created[0])
    await expect(waiting).resolves.toBe(ok)
  })

  it('a failed sample is loaded afresh next time', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { player, created } = setup()
    player.load('a.mp3', 'a')
    created[0].failLoading()
    player.load('a.mp3', 'a')
    expect(created).toHaveLength(2)
  })

  it('a replaced load ends its wait', async () => {
    const { player } = setup()
    player.load('a.mp3', 'a')
    const waiting = player.whenLoaded()
    player.load('b.mp3', 'b')
    await expect(waiting).resolves.toBe(false)
  })

  it('the early load is refused while another sample plays', async () => {
    const { player, created } = setup()
    player.load('a.mp3', 'a')
    created[0].finishLoading()
    await player.play()
    expect(player.preload('b.mp3', 'b')).toBe(false)
    expect(player.currentSampleId).toBe('a')
    expect(player.getIsPlaying()).toBe(true)
    player.pause()
    expect(player.preload('b.mp3', 'b')).toBe(true)
    expect(player.currentSampleId).toBe('b')
  })

  it('clamps the volume and gives it to new playback objects', () => {
    const { player, created } = setup()
    player.setVolume(1.7)
    expect(player.volume).toBe(1)
    player.setVolume(-1)
    player.load('a.mp3', 'a')
    expect(created[0].volume).toBe(0)
    player.setVolume(0.4)
    expect(created[0].volume).toBe(0.4)
  })

  it('reports time on animation frames while playing, and on seek', async () => {
    vi.useFakeTimers()
    try {
      const { player, created } = setup()
      const times: number[] = []
      const ended = vi.fn()
      player.setCallbacks((t) => times.push(t), ended)
      player.load('a.mp3', 'a')
      created[0].finishLoading()
      await player.play()
      created[0].advance(0.5)
      vi.advanceTimersToNextFrame()
      created[0].advance(0.5)
      vi.advanceTimersToNextFrame()
      player.seek(2)
      created[0].end()
      vi.advanceTimersToNextFrame()
      expect(times).toEqual([0.5, 1, 2])
      expect(ended).toHaveBeenCalledOnce()
    } finally {
      vi.useRealTimers()
    }
  })

  it('destroy forgets the sample and the callbacks but stays usable', () => {
    const { player, created } = setup()
    const loaded = vi.fn()
    player.setOnLoadCallback(loaded)
    player.load('a.mp3', 'a')
    player.destroy()
    expect(created[0].unloaded).toBe(true)
    expect(player.currentSampleId).toBeNull()
    expect(player.getDuration()).toBe(0)
    expect(player.getIsPlaying()).toBe(false)
    player.load('a.mp3', 'a')
    created[1].finishLoading()
    expect(loaded).not.toHaveBeenCalled()
    expect(created).toHaveLength(2)
  })

  describe('a preview lets go of its media once it is done with it', () => {
    async function played() {
      const ended = vi.fn()
      const { player, created } = setup()
      player.setCallbacks(null, ended)
      player.load('a.mp3', 'a')
      created[0].finishLoading(2)
      await player.play()
      return { player, created, ended }
    }

    it('when another sample is loaded, or the player is destroyed', async () => {
      const { player, created } = await played()
      player.load('b.mp3', 'b')
      expect(created[0].unloaded).toBe(true)
      player.destroy()
      expect(created[1].unloaded).toBe(true)
    })

    it('when it has played to its end, keeping the sample and its length; playing again makes fresh media', async () => {
      const { player, created, ended } = await played()
      created[0].end()
      expect(ended).toHaveBeenCalledOnce()
      expect(created[0].unloaded).toBe(true)
      expect(player.currentSampleId).toBe('a')
      expect(player.getDuration()).toBe(2)
      expect(player.getIsPlaying()).toBe(false)
      await expect(player.whenLoaded()).resolves.toBe(true)
      await player.play()
      expect(created).toHaveLength(2)
      expect(created[1].url).toBe('a.mp3')
      expect(player.getIsPlaying()).toBe(true)
    })

    it('a seek after the end moves where the fresh media starts, without loading it', async () => {
      const { player, created } = await played()
      created[0].end()
      player.seek(1.5)
      expect(created).toHaveLength(1)
      expect(player.getCurrentTime()).toBe(1.5)
      await player.play()
      expect(created[1].currentTime()).toBe(1.5)
    })

    it('events of media it let go of are ignored', async () => {
      const { player, created, ended } = await played()
      created[0].end()
      await player.play()
      created[0].end()
      expect(ended).toHaveBeenCalledOnce()
      expect(created[1].unloaded).toBe(false)
    })
  })
})
