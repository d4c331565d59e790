// The playback object behind the shared player: the web view's audio
// element in streaming mode (it plays while it downloads; nothing is
// decoded in full). Tests swap the factory for a fake.

export interface PlaybackEvents {
  /** The length is known. */
  onLoad(): void
  onPlay(): void
  onEnd(): void
  onLoadError(error: unknown): void
}

export interface Playback {
  play(): Promise<void>
  pause(): void
  seek(seconds: number): void
  setVolume(volume: number): void
  currentTime(): number
  /** Seconds; 0 until the length is known (and for media that never tells it). */
  duration(): number
  playing(): boolean
  unload(): void
}

export type PlaybackFactory = (url: string, volume: number, events: PlaybackEvents) => Playback

// HTMLMediaElement.HAVE_FUTURE_DATA: enough to start playing.
const HAVE_FUTURE_DATA = 3

export const audioElementPlayback: PlaybackFactory = (url, volume, events) => {
  const audio = new Audio()
  audio.preload = 'auto'
  audio.volume = volume
  // Kept in the document (it has no controls, so it shows nothing) so that
  // the one preview in play can be found by the browser tests.
  audio.dataset.previewAudio = ''
  let unloaded = false
  const knownDuration = () => (Number.isFinite(audio.duration) && audio.duration > 0 ? audio.duration : 0)
  // Loaded once the length is known, or once it can play: the engine now and
  // then reports no length (0) for a stream it has whole and can play, and
  // a preview waiting for that length would never start.
  const loaded = () => (knownDuration() > 0 || audio.readyState >= HAVE_FUTURE_DATA) && events.onLoad()
  for (const type of ['loadedmetadata', 'durationchange', 'canplay']) audio.addEventListener(type, loaded)
  audio.addEventListener('playing', () => events.onPlay())
  audio.addEventListener('ended', () => events.onEnd())
  audio.addEventListener('error', () => !unloaded && events.onLoadError(audio.error ?? new Error('audio error')))
  audio.src = url
  document.body.appendChild(audio)
  audio.load()

  return {
    async play() {
      try {
        await audio.play()
      } catch (e) {
        // An unload while starting aborts the start; anything else is a failed load.
        if (!unloaded && !(e instanceof DOMException && e.name === 'AbortError')) events.onLoadError(e)
      }
    },
    pause: () => audio.pause(),
    seek(seconds) {
      audio.currentTime = seconds
    },
    setVolume(v) {
      audio.volume = v
    },
    currentTime: () => audio.currentTime || 0,
    duration: knownDuration,
    playing: () => !audio.paused && !audio.ended,
    // Paused, then loaded from an empty source, which fails at once: the
    // engine then drops the decoder and the audio output and also ends the
    // element's media session. A removed source (an empty load) would keep
    // the session, and with it a connection to the session bus, until the
    // element is collected, and for the rest of the run once its page has
    // been left by a fresh load.
    unload() {
      unloaded = true
      audio.pause()
      audio.src = ''
      audio.remove()
    },
  }
}
