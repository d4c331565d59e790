// What the bottom player bar shows and drives: the current sample, its
// playing state and position, and the user's volume and mute setting. Rows
// register a handle per sample; controls act on the current one.
import { defineStore } from 'pinia'
import { computed, markRaw, ref, shallowRef } from 'vue'
import type { SampleRecord } from '@/core/api/types'
import { parseFlag, parseUnitNumber, storedSetting } from './storedSetting'

export const VOLUME_STORAGE_KEY = 'dock-player-volume'
export const MUTED_STORAGE_KEY = 'dock-player-muted'

/** What a sample row registers for its sample. */
export interface PlayerHandle {
  play(): Promise<void> | void
  pause(): Promise<void> | void
  toggle(): Promise<void> | void
  seek(seconds: number): void
  setVolume(volume: number): void
  destroy(): void
  isPlaying(): boolean
}

export const useDockPlayerStore = defineStore('dock-player', () => {
  const currentSample = ref<SampleRecord | null>(null)
  const isPlaying = ref(false)
  const isLoading = ref(false)
  const currentTime = ref(0)
  const duration = ref(0)
  const volume = storedSetting(VOLUME_STORAGE_KEY, 1, parseUnitNumber, String)
  const isMuted = storedSetting(MUTED_STORAGE_KEY, false, parseFlag, String)
  const effectiveVolume = computed(() => (isMuted.value ? 0 : volume.value))
  const registry = markRaw(new Map<string, PlayerHandle>())
  const sampleList = shallowRef<SampleRecord[]>([])

  function registerPlayer(sampleId: string, handle: PlayerHandle) {
    registry.set(sampleId, handle)
    if (currentSample.value?.id === sampleId) handle.setVolume(effectiveVolume.value)
  }

  /** With `handle`, only while that handle is the one registered for the sample. */
  function unregisterPlayer(sampleId: string, handle?: PlayerHandle) {
    if (handle === undefined || registry.get(sampleId) === handle) registry.delete(sampleId)
  }

  function getCurrentPlayer(): PlayerHandle | null {
    const id = currentSample.value?.id
    return (id !== undefined && registry.get(id)) || null
  }

  async function togglePlay() {
    await getCurrentPlayer()?.toggle()
  }

  function seek(seconds: number) {
    getCurrentPlayer()?.seek(seconds)
  }

  function setVolume(v: number) {
    volume.value = Math.min(1, Math.max(0, v))
    getCurrentPlayer()?.setVolume(effectiveVolume.value)
  }

  function toggleMute() {
    isMuted.value = !isMuted.value
    getCurrentPlayer()?.setVolume(effectiveVolume.value)
  }

  // Every pause starts at once; a failing one must not keep the others playing.
  function pauseAll(): Promise<unknown> {
    const pauses = [...registry.values()].map((handle) => {
      try {
        return Promise.resolve(handle.pause()).catch(() => undefined)
      } catch {
        return undefined
      }
    })
    return Promise.all(pauses)
  }

  async function switchToSample(sample: SampleRecord) {
    if (currentSample.value?.id === sample.id) return
    const paused = pauseAll()
    isPlaying.value = false
    currentTime.value = 0
    currentSample.value = sample
    const handle = registry.get(sample.id)
    if (handle) {
      handle.seek(0)
      handle.setVolume(effectiveVolume.value)
    }
    await paused
  }

  async function playSample(sample: SampleRecord) {
    await switchToSample(sample)
    await togglePlay()
  }

  function setSampleList(list: SampleRecord[]) {
    sampleList.value = list
  }

  async function nextSample(step: 1 | -1) {
    const list = sampleList.value
    if (!list.length) return
    const at = currentSample.value ? list.findIndex((s) => s.id === currentSample.value!.id) : -1
    const target = at === -1 ? (step > 0 ? 0 : list.length - 1) : at + step
    if (target < 0 || target >= list.length) return
    await switchToSample(list[target])
  }

  async function reset() {
    const paused = pauseAll()
    isPlaying.value = false
    currentSample.value = null
    currentTime.value = 0
    duration.value = 0
    await paused
  }

  return {
    currentSample,
    isPlaying,
    isLoading,
    currentTime,
    duration,
    volume,
    isMuted,
    effectiveVolume,
    sampleList,
    registerPlayer,
    unregisterPlayer,
    getCurrentPlayer,
    togglePlay,
    seek,
    setVolume,
    toggleMute,
    switchToSample,
    playSample,
    setSampleList,
    nextSample,
    reset,
  }
})
