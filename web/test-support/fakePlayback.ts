// A controllable stand-in for the audio element, for tests.
import type { Playback, PlaybackEvents, PlaybackFactory } from '@/catalogue/player/playback'

export interface FakePlayback extends Playback {
  url: string
  volume: number
  events: PlaybackEvents
  unloaded: boolean
  /** The length becomes known. */
  finishLoading(duration?: number): void
  failLoading(): void
  advance(seconds: number): void
  end(): void
}

/**
 * `answer` settles every load on its own right after creation: 'load' with a
 * length of 3 s, 'fail' with a load error; without it the test settles loads.
 */
export function fakePlaybackFactory(answer?: 'load' | 'fail'): { factory: PlaybackFactory; created: FakePlayback[] } {
  const created: FakePlayback[] = []
  const factory: PlaybackFactory = (url, volume, events) => {
    let duration = 0
    let time = 0
    let isPlaying = false
    const fake: FakePlayback = {
      url,
      volume,
      events,
      unloaded: false,
      finishLoading(d = 3) {
        duration = d
        events.onLoad()
      },
      failLoading: () => events.onLoadError(new Error('decode failed')),
      advance(seconds) {
        time += seconds
      },
      end() {
        isPlaying = false
        events.onEnd()
      },
      async play() {
        isPlaying = true
        events.onPlay()
      },
      pause() {
        isPlaying = false
      },
      seek(seconds) {
        time = seconds
      },
      setVolume(v) {
        fake.volume = v
      },
      currentTime: () => time,
      duration: () => duration,
      playing: () => isPlaying,
      unload() {
        fake.unloaded = true
        isPlaying = false
      },
    }
    created.push(fake)
    if (answer) queueMicrotask(() => (answer === 'load' ? fake.finishLoading() : fake.failLoading()))
    return fake
  }
  return { factory, created }
}
