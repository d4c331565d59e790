import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { sampleRecord } from '../fixtures'
import { createAudioPlayer } from './audioPlayer'
import { MUTED_STORAGE_KEY, useDockPlayerStore, VOLUME_STORAGE_KEY, type PlayerHandle } from './dockPlayerStore'
import { fakePlaybackFactory } from '@/test-support/fakePlayback'
import { createPreviewHandle, previewOnHover } from './preview'

const sample = (id: string) => sampleRecord(id)

function fakeHandle(): PlayerHandle & { calls: string[] } {
  const calls: string[] = []
  return {
    calls,
    play: () => void calls.push('play'),
    pause: () => void calls.push('pause'),
    toggle: () => void calls.push('toggle'),
    seek: (s) => void calls.push(`seek ${s}`),
    setVolume: (v) => void calls.push(`volume ${v}`),
    destroy: () => void calls.push('destroy'),
    isPlaying: () => false,
  }
}

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
})

describe('dock player: previous and next over the list', () => {
  const list = ['a', 'b', 'c'].map(sample)
  it.each([
    ['none current, next', null, 1, 'a'],
    ['none current, previous', null, -1, 'c'],
    ['next of the first', 'a', 1, 'b'],
    ['previous of the first', 'a', -1, 'a'],
    ['next of the last', 'c', 1, 'c'],
    ['current not in the list', 'x', 1, 'a'],
  ] as const)('%s', async (_, current, step, expected) => {
    const store = useDockPlayerStore()
    store.setSampleList(list)
    if (current) await store.switchToSample(sample(current))
    await store.nextSample(step)
    expect(store.currentSample?.id).toBe(expected)
    expect(store.isPlaying).toBe(false)
  })

  it('an empty list does nothing', async () => {
    const store = useDockPlayerStore()
    await store.nextSample(1)
    expect(store.currentSample).toBeNull()
  })
})

describe('dock player: switching, volume and mute', () => {
  it('switching pauses every row, survives a failing pause, and rewinds the new one', async () => {
    const store = useDockPlayerStore()
    const a = fakeHandle()
    const b = fakeHandle()
    store.registerPlayer('a', { ...a, pause: () => Promise.reject(new Error('gone')) })
    store.registerPlayer('b', b)
    store.setVolume(0.5)
    await store.switchToSample(sample('b'))
    expect(b.calls).toEqual(['pause', 'seek 0', 'volume 0.5'])
    expect(store.currentTime).toBe(0)
  })

  it('mute silences the current handle at once and the volume comes back on unmute', () => {
    const store = useDockPlayerStore()
    const h = fakeHandle()
    store.registerPlayer('a', h)
    store.currentSample = sample('a')
    store.setVolume(0.3)
    store.toggleMute()
    store.toggleMute()
    expect(h.calls).toEqual(['volume 0.3', 'volume 0', 'volume 0.3'])
  })

  it('reset stops playback and clears the bar', async () => {
    const store = useDockPlayerStore()
    const h = fakeHandle()
    store.registerPlayer('a', h)
    await store.switchToSample(sample('a'))
    Object.assign(store, { isPlaying: true, duration: 3, currentTime: 1 })
    await store.reset()
    expect(h.calls.filter((c) => c === 'pause')).toHaveLength(2)
    expect([store.currentSample, store.isPlaying, store.duration, store.currentTime]).toEqual([null, false, 0, 0])
  })
})

describe('dock player: persisted volume and mute', () => {
  it('a fresh start writes the defaults', () => {
    const store = useDockPlayerStore()
    expect([store.volume, store.isMuted]).toEqual([1, false])
    expect(localStorage.getItem(VOLUME_STORAGE_KEY)).toBe('1')
    expect(localStorage.getItem(MUTED_STORAGE_KEY)).toBe('false')
  })

  it('changes are stored as text and read back by the next start', async () => {
    const store = useDockPlayerStore()
    store.setVolume(0.25)
    store.toggleMute()
    await nextTick()
    expect(localStorage.getItem(VOLUME_STORAGE_KEY)).toBe('0.25')
    expect(localStorage.getItem(MUTED_STORAGE_KEY)).toBe('true')
    setActivePinia(createPinia())
    const next = useDockPlayerStore()
    expect([next.volume, next.isMuted]).toEqual([0.25, true])
  })

  it.each([
    ['garbage', 'loud', 'maybe', 1, false],
    ['out of range', '7', 'true', 1, true],
    ['empty', '', 'false', 1, false],
  ])('stored %s values read as sane ones', (_, volume, muted, expectedVolume, expectedMuted) => {
    localStorage.setItem(VOLUME_STORAGE_KEY, volume)
    localStorage.setItem(MUTED_STORAGE_KEY, muted)
    const store = useDockPlayerStore()
    expect([store.volume, store.isMuted]).toEqual([expectedVolume, expectedMuted])
  })

  it('storage that throws leaves working defaults', async () => {
    localStorage.setItem(VOLUME_STORAGE_KEY, '0.2')
    const spy = vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new Error('denied')
    })
    try {
      const store = useDockPlayerStore()
      expect([store.volume, store.isMuted]).toEqual([1, false])
      store.setVolume(0.5)
      await nextTick()
      expect(store.volume).toBe(0.5)
    } finally {
      spy.mockRestore()
    }
  })
})

describe('dock player with the shared player: hover versus play', () => {
  function setup(answer?: 'load' | 'fail') {
    const fakes = fakePlaybackFactory(answer)
    const player = createAudioPlayer(fakes.factory)
    const store = useDockPlayerStore()
    const deps = { player, store }
    const rows = Object.fromEntries(
      ['a', 'b'].map((id) => {
        const s = sample(id)
        store.registerPlayer(id, createPreviewHandle(() => s, deps))
        return [id, s]
      }),
    )
    return { player, store, deps, rows, created: fakes.created }
  }

  it('hovering another row while one plays keeps it playing', async () => {
    const { player, store, deps, rows } = setup('load')
    await store.playSample(rows.a)
    expect([store.isPlaying, player.currentSampleId]).toEqual([true, 'a'])
    expect(await previewOnHover(rows.b, deps)).toBe(false)
    expect([store.isPlaying, player.getIsPlaying(), player.currentSampleId]).toEqual([true, true, 'a'])
  })

  it('hovering while nothing plays loads early, and play then starts that sample', async () => {
    const { player, store, deps, rows, created } = setup()
    const hovering = previewOnHover(rows.b, deps)
    expect(store.isLoading).toBe(true)
    created[0].finishLoading()
    expect(await hovering).toBe(true)
    expect(store.isLoading).toBe(false)
    await store.playSample(rows.b)
    expect(created).toHaveLength(1)
    expect([store.isPlaying, player.currentSampleId, store.currentSample?.id]).toEqual([true, 'b', 'b'])
  })

  it('playing another sample switches the audio and pauses the first', async () => {
    const { player, store, rows, created } = setup('load')
    await store.playSample(rows.a)
    await store.playSample(rows.b)
    expect(created[0].unloaded).toBe(true)
    expect([store.currentSample?.id, store.isPlaying, player.currentSampleId]).toEqual(['b', true, 'b'])
  })

  it('a preview that fails to load ends the loading state and can be tried again', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { store, rows, created } = setup('fail')
    await store.playSample(rows.a)
    expect([store.isLoading, store.isPlaying]).toEqual([false, false])
    await store.togglePlay()
    expect(created).toHaveLength(2)
  })

  it('the end of the audio stops the bar at the start, and the ended preview plays again from fresh media', async () => {
    const { store, rows, created } = setup('load')
    await store.playSample(rows.a)
    store.currentTime = 2
    created[0].end()
    expect([store.isPlaying, store.currentTime, store.currentSample?.id]).toEqual([false, 0, 'a'])
    expect(created[0].unloaded).toBe(true)
    await store.togglePlay()
    expect([store.isPlaying, created.length, created[1].url]).toEqual([true, 2, created[0].url])
  })

  it('media that can play without telling its length plays, with the length of the record', async () => {
    const { store, rows, created } = setup()
    const playing = store.playSample(rows.a)
    await vi.waitFor(() => expect(created).toHaveLength(1))
    created[0].finishLoading(0)
    await playing
    expect([store.isPlaying, store.isLoading, store.duration]).toEqual([true, false, rows.a.duration_seconds])
  })
})
