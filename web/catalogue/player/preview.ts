// Preview playback of one sample row through the shared player: loading,
// the pointer's early load, and the handle a row registers with the
// dock-player store.
import type { SampleRecord } from '@/core/api/types'
import type { AudioPlayer } from './audioPlayer'
import type { PlayerHandle, useDockPlayerStore } from './dockPlayerStore'

type DockPlayerStore = ReturnType<typeof useDockPlayerStore>

export interface PreviewDeps {
  player: AudioPlayer
  store: DockPlayerStore
}

const holds = (player: AudioPlayer, sample: SampleRecord) => player.currentSampleId === sample.id

/** Whether the shared player holds this sample with a known length. */
export function isPreviewLoaded(player: AudioPlayer, sample: SampleRecord): boolean {
  return holds(player, sample) && player.getDuration() > 0
}

// The store's loading flag belongs to the newest load only.
let newestLoad = 0

/**
 * Loads the sample into the shared player and waits for its length.
 * Resolves false when there is nothing to play or the load fails; the wait
 * always ends.
 */
export async function loadPreview(sample: SampleRecord, { player, store }: PreviewDeps): Promise<boolean> {
  if (!sample.stream_url) return false
  if (isPreviewLoaded(player, sample)) return true
  const mine = ++newestLoad
  store.isLoading = true
  player.load(sample.stream_url, sample.id)
  const ok = await player.whenLoaded()
  if (mine === newestLoad) store.isLoading = false
  return ok && holds(player, sample)
}

/** The pointer entered a row's waveform: load early, unless another sample is playing. */
export async function previewOnHover(sample: SampleRecord, deps: PreviewDeps): Promise<boolean> {
  if (!sample.stream_url || isPreviewLoaded(deps.player, sample)) return false
  if (deps.player.getIsPlaying() && !holds(deps.player, sample)) return false
  return loadPreview(sample, deps)
}

export interface PreviewHandleOptions {
  /** Moves the row's waveform progress. */
  onProgress?: (seconds: number) => void
}

/** The handle a row registers for its sample. */
export function createPreviewHandle(
  sample: () => SampleRecord,
  deps: PreviewDeps,
  options: PreviewHandleOptions = {},
): PlayerHandle {
  const { player, store } = deps
  const isCurrent = () => store.currentSample?.id === sample().id
  // The record's length stands in for media that does not tell its own.
  const length = () => player.getDuration() || sample().duration_seconds || 0

  async function play() {
    const own = sample()
    if (!(await loadPreview(own, deps))) return
    player.setVolume(store.effectiveVolume)
    player.setCallbacks(
      (seconds) => {
        if (!isCurrent()) return
        store.currentTime = seconds
        store.duration = length()
        options.onProgress?.(seconds)
      },
      () => {
        if (!isCurrent()) return
        store.isPlaying = false
        store.currentTime = 0
      },
    )
    await player.play()
    if (isCurrent() && holds(player, own)) {
      store.isPlaying = player.getIsPlaying()
      store.currentSample = own
      store.duration = length()
    }
  }

  function pause() {
    if (!holds(player, sample())) return
    player.pause()
    if (isCurrent()) store.isPlaying = false
  }

  return {
    play,
    pause,
    async toggle() {
      if (holds(player, sample()) && player.getIsPlaying()) pause()
      else await play()
    },
    seek(seconds) {
      if (!holds(player, sample())) return
      player.seek(seconds)
      options.onProgress?.(seconds)
    },
    setVolume: (volume) => player.setVolume(volume),
    destroy() {
      if (holds(player, sample())) player.destroy()
    },
    isPlaying: () => holds(player, sample()) && player.getIsPlaying(),
  }
}
