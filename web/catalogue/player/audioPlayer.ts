// The one shared preview player: it holds at most one sample's audio.
import { audioElementPlayback, type Playback, type PlaybackFactory } from './playback'

export interface AudioPlayer {
  readonly currentSampleId: string | null
  readonly volume: number
  load(url: string, sampleId: string): void
  /**
   * The pointer's early load: refused (false) while another sample is
   * playing, so hovering a row never stops what the user listens to.
   */
  preload(url: string, sampleId: string): boolean
  /** Resolves true once the loaded sample's length is known, false when its load fails or it is replaced. */
  whenLoaded(): Promise<boolean>
  play(): Promise<void>
  pause(): void
  toggle(): Promise<void>
  seek(seconds: number): void
  setVolume(volume: number): void
  getCurrentTime(): number
  getDuration(): number
  getIsPlaying(): boolean
  setCallbacks(onTimeUpdate: ((seconds: number) => void) | null, onEnded: (() => void) | null): void
  setOnLoadCallback(callback: (() => void) | null): void
  destroy(): void
}

interface Loaded {
  playback: Playback
  sampleId: string
  state: 'loading' | 'ready' | 'failed'
  waiters: ((ok: boolean) => void)[]
}

export function createAudioPlayer(makePlayback: PlaybackFactory = audioElementPlayback): AudioPlayer {
  let loaded: Loaded | null = null
  let volume = 1
  let onTimeUpdate: ((seconds: number) => void) | null = null
  let onEnded: (() => void) | null = null
  let onLoadCallback: (() => void) | null = null
  let frame: number | null = null

  function stopTimeUpdates() {
    if (frame !== null) cancelAnimationFrame(frame)
    frame = null
  }

  function startTimeUpdates() {
    stopTimeUpdates()
    const tick = () => {
      frame = null
      if (!loaded?.playback.playing() || !onTimeUpdate) return
      onTimeUpdate(loaded.playback.currentTime())
      frame = requestAnimationFrame(tick)
    }
    frame = requestAnimationFrame(tick)
  }

  function settle(entry: Loaded, state: 'ready' | 'failed') {
    if (entry.state !== 'loading') return
    entry.state = state
    for (const resolve of entry.waiters.splice(0)) resolve(state === 'ready')
  }

  function unload() {
    stopTimeUpdates()
    if (!loaded) return
    const old = loaded
    loaded = null
    old.playback.unload()
    settle(old, 'failed')
  }

  const player: AudioPlayer = {
    get currentSampleId() {
      return loaded?.sampleId ?? null
    },
    get volume() {
      return volume
    },
    load(url, sampleId) {
      // A failed load is tried afresh; a loading or loaded one is kept.
      if (loaded && loaded.sampleId === sampleId && loaded.state !== 'failed') return
      unload()
      const entry: Loaded = { playback: undefined!, sampleId, state: 'loading', waiters: [] }
      entry.playback = makePlayback(url, volume, {
        onLoad() {
          if (loaded !== entry) return
          settle(entry, 'ready')
          onLoadCallback?.()
        },
        onPlay() {
          if (loaded === entry) startTimeUpdates()
        },
        onEnd() {
          if (loaded !== entry) return
          stopTimeUpdates()
          onEnded?.()
        },
        onLoadError(error) {
          console.warn('[AudioPlayer] load error:', error)
          // Ends every wait for the length, so no play button stays dead.
          settle(entry, 'failed')
        },
      })
      loaded = entry
    },
    preload(url, sampleId) {
      if (loaded && loaded.sampleId !== sampleId && loaded.playback.playing()) return false
      player.load(url, sampleId)
      return true
    },
    whenLoaded() {
      const entry = loaded
      if (!entry) return Promise.resolve(false)
      if (entry.state === 'loading' && entry.playback.duration() > 0) settle(entry, 'ready')
      if (entry.state !== 'loading') return Promise.resolve(entry.state === 'ready')
      return new Promise((resolve) => entry.waiters.push(resolve))
    },
    async play() {
      await loaded?.playback.play()
    },
    pause() {
      stopTimeUpdates()
      loaded?.playback.pause()
    },
    async toggle() {
      if (player.getIsPlaying()) player.pause()
      else await player.play()
    },
    seek(seconds) {
      if (!loaded) return
      loaded.playback.seek(seconds)
      onTimeUpdate?.(seconds)
    },
    setVolume(v) {
      volume = Math.min(1, Math.max(0, Number.isFinite(v) ? v : 0))
      loaded?.playback.setVolume(volume)
    },
    getCurrentTime: () => loaded?.playback.currentTime() ?? 0,
    getDuration: () => loaded?.playback.duration() ?? 0,
    getIsPlaying: () => loaded?.playback.playing() ?? false,
    setCallbacks(timeUpdate, ended) {
      onTimeUpdate = timeUpdate
      onEnded = ended
    },
    setOnLoadCallback(callback) {
      onLoadCallback = callback
    },
    destroy() {
      unload()
      onTimeUpdate = onEnded = onLoadCallback = null
    },
  }
  return player
}

let shared: AudioPlayer | null = null

/** The shared player, created on first use and never replaced. */
export function getAudioPlayer(): AudioPlayer {
  shared ??= createAudioPlayer()
  return shared
}
