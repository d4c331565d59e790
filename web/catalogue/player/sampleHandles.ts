// The preview handles of a list of samples. A list owns one handle per
// sample for as long as the sample is in it, so a row scrolled out of the
// page (and out of the document) keeps playing and stays reachable from
// the player bar and the arrow keys. A row outside any list owns a list of
// one. Rows only lend their waveform to the handle while they are shown.
import { inject, onScopeDispose, provide, watch, type InjectionKey } from 'vue'
import type { SampleRecord } from '@/core/api/types'
import { getAudioPlayer } from './audioPlayer'
import { useDockPlayerStore, type PlayerHandle } from './dockPlayerStore'
import { createPreviewHandle } from './preview'

type Progress = (seconds: number) => void

interface Entry {
  sample: SampleRecord
  handle: PlayerHandle
  progress: Progress | null
}

export interface SampleHandles {
  /** The handle of a sample of the list. */
  handle(sampleId: string): PlayerHandle | null
  /** Shows the sample's progress through `progress` until the returned call. */
  showProgress(sampleId: string, progress: Progress): () => void
}

const key: InjectionKey<SampleHandles> = Symbol('sample-handles')

/** The handles of the list a row belongs to, if any. */
export function injectSampleHandles(): SampleHandles | null {
  return inject(key, null)
}

export function provideSampleHandles(handles: SampleHandles): void {
  provide(key, handles)
}

/** Handles for every sample of `samples`, registered with the player bar's store. */
export function useSampleHandles(samples: () => readonly SampleRecord[]): SampleHandles {
  const dock = useDockPlayerStore()
  const player = getAudioPlayer()
  const deps = { player, store: dock }
  const entries = new Map<string, Entry>()

  function add(sample: SampleRecord): Entry {
    const entry: Entry = {
      sample,
      progress: null,
      handle: createPreviewHandle(() => entry.sample, deps, { onProgress: (seconds) => entry.progress?.(seconds) }),
    }
    entries.set(sample.id, entry)
    dock.registerPlayer(sample.id, entry.handle)
    return entry
  }

  function drop(id: string, entry: Entry) {
    entries.delete(id)
    dock.unregisterPlayer(id, entry.handle)
    entry.handle.destroy()
  }

  function sync(list: readonly SampleRecord[]) {
    const kept = new Set<string>()
    for (const sample of list) {
      kept.add(sample.id)
      const entry = entries.get(sample.id)
      if (entry) entry.sample = sample
      else add(sample)
    }
    for (const [id, entry] of entries) if (!kept.has(id)) drop(id, entry)
  }

  // Appended pages change the length, a new search the list itself.
  watch([samples, () => samples().length], () => sync(samples()), { immediate: true })

  // Another sample became current: the old one's waveform forgets its
  // progress, the new one plays at the user's volume.
  watch(
    () => dock.currentSample?.id,
    (id, previous) => {
      if (previous !== undefined) entries.get(previous)?.progress?.(0)
      if (id !== undefined && entries.has(id) && player.currentSampleId === id) player.setVolume(dock.effectiveVolume)
    },
  )

  // The bar changed the playing state of the current sample.
  watch(
    () => dock.isPlaying,
    (playing) => {
      const id = dock.currentSample?.id
      const entry = id === undefined ? undefined : entries.get(id)
      if (!entry || player.currentSampleId !== id) return
      if (playing && !player.getIsPlaying() && dock.getCurrentPlayer() === entry.handle) void entry.handle.play()
      else if (!playing && player.getIsPlaying()) entry.handle.pause()
    },
  )

  onScopeDispose(() => entries.forEach((entry, id) => drop(id, entry)))

  return {
    handle: (sampleId) => entries.get(sampleId)?.handle ?? null,
    showProgress(sampleId, progress) {
      const entry = entries.get(sampleId)
      if (!entry) return () => undefined
      entry.progress = progress
      return () => {
        if (entry.progress === progress) entry.progress = null
      }
    },
  }
}
