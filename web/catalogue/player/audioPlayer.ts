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
  /** Resolves true once the loaded sample can play (its length known, or playable without one), false when its load fails or it is replaced. */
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
  url: string
  sampleId: string
  /** The media of the sample; none once it has played to its end (made again to play or seek). */
  playback: Playback | null
  /** The known length, kept while no media is held. */
  duration: number
  /** Where the media made again starts. */
  startAt: number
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
      const playback = loaded?.playback
      if (!playback?.playing() || !onTimeUpdate) return
      onTimeUpdate(playback.currentTime())
      frame = requestAnimationFrame(tick)
    }
    frame = requestAnimationFrame(tick)
  }

  function settle(entry: Loaded, state: 'ready' | 'failed') {
    if (entry.state !== 'loading') return
    entry.state = state
    for (const resolve of entry.waiters.splice(0)) resolve(state === 'ready')
  }

  /** Lets go of the entry's media (its element, decoder and audio output). */
  function release(entry: Loaded) {
    const playback = entry.playback
    entry.playback = null
    playback?.unload()
  }

  function unload() {
    stopTimeUpdates()
    if (!loaded) return
    const old = loaded
    loaded = null
    release(old)
    settle(old, 'failed')
  }

  // Events count only while they come from the entry's current media.
  function open(entry: Loaded): Playback {
    const current = () => loaded === entry && entry.playback === playback
    const playback: Playback = makePlayback(entry.url, volume, {
      onLoad() {
        if (!current()) return
        entry.duration = playback.duration() || entry.duration
        settle(entry, 'ready')
        onLoadCallback?.()
      },
      onPlay() {
        if (current()) startTimeUpdates()
      },
      onEnd() {
        if (!current()) return
        stopTimeUpdates()
        onEnded?.()
        // A preview that has played out holds nothing until it plays again.
        if (current()) release(entry)
      },
      onLoadError(error) {
        console.warn('[AudioPlayer] load error:', error)
        // Ends every wait for the length, so no play button stays dead;
        // the next load of the sample starts afresh.
        settle(entry, 'failed')
        if (!current()) return
        entry.state = 'failed'
        entry.duration = 0
      },
    })
    entry.playback = playback
    if (entry.startAt > 0) playback.seek(entry.startAt)
    entry.startAt = 0
    return playback
  }

  const media = (entry: Loaded) => entry.playback ?? open(entry)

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
      loaded = { url, sampleId, playback: null, duration: 0, startAt: 0, state: 'loading', waiters: [] }
      open(loaded)
    },
    preload(url, sampleId) {
      if (loaded && loaded.sampleId !== sampleId && player.getIsPlaying()) return false
      player.load(url, sampleId)
      return true
    },
    whenLoaded() {
      const entry = loaded
      if (!entry) return Promise.resolve(false)
      if (entry.state === 'loading' && player.getDuration() > 0) settle(entry, 'ready')
      if (entry.state !== 'loading') return Promise.resolve(entry.state === 'ready')
      return new Promise((resolve) => entry.waiters.push(resolve))
    },
    async play() {
      if (loaded) await media(loaded).play()
    },
    pause() {
      stopTimeUpdates()
      loaded?.playback?.pause()
    },
    async toggle() {
      if (player.getIsPlaying()) player.pause()
      else await player.play()
    },
    seek(seconds) {
      if (!loaded) return
      // Media that has played out starts there when it plays again.
      if (loaded.playback) loaded.playback.seek(seconds)
      else loaded.startAt = seconds
      onTimeUpdate?.(seconds)
    },
    setVolume(v) {
      volume = Math.min(1, Math.max(0, Number.isFinite(v) ? v : 0))
      loaded?.playback?.setVolume(volume)
    },
    getCurrentTime: () => loaded?.playback?.currentTime() ?? loaded?.startAt ?? 0,
    getDuration: () => loaded?.playback?.duration() || loaded?.duration || 0,
    getIsPlaying: () => loaded?.playback?.playing() ?? false,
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
