// The behaviour of one sample row: its preview, waveform, favourite,
// download, keys and the state it shows. The two layouts share it.
import { computed, onBeforeUnmount, onMounted, ref, shallowRef, watch, type Ref } from 'vue'
import { useRouter } from 'vue-router'
import type { SampleRecord } from '@/core/api/types'
import { isDesktopShell } from '@/core/bridge'
import { useSessionStore } from '@/core/session'
import { useDownloadStore, useSampleDrag } from '@/downloads'
import { getAudioPlayer } from '../player/audioPlayer'
import { createPressLimiter } from '../player/controls'
import { useDockPlayerStore } from '../player/dockPlayerStore'
import { isPreviewLoaded, previewOnHover } from '../player/preview'
import { injectSampleHandles, useSampleHandles } from '../player/sampleHandles'
import { useSampleStore } from '../sampleStore'
import { processingLabel } from './format'
import { createWaveform, LARGE_WAVEFORM_STYLE, WAVEFORM_STYLE, type WaveformView } from './waveform'

/** Rows wait this long before drawing, so long lists open quickly. */
export const WAVEFORM_DELAY_MS = 100

// Rows shown together draw together: one change of the page for a whole
// page of rows, rather than one each.
const waiting = new Set<() => void>()
let flushTimer: ReturnType<typeof setTimeout> | null = null

function drawSoon(draw: () => void): () => void {
  waiting.add(draw)
  flushTimer ??= setTimeout(() => {
    flushTimer = null
    const batch = [...waiting]
    waiting.clear()
    for (const run of batch) run()
  }, WAVEFORM_DELAY_MS)
  return () => waiting.delete(draw)
}

export interface AssetRowInput {
  asset: SampleRecord
  waveform: boolean
  waveformLarge: boolean
  download?: (sample: SampleRecord) => unknown
}

export function useAssetRow(props: AssetRowInput, waveformArea: Readonly<Ref<HTMLElement | null>>) {
  const dock = useDockPlayerStore()
  const samples = useSampleStore()
  const session = useSessionStore()
  const router = useRouter()
  const player = getAudioPlayer()
  const deps = { player, store: dock }
  const limitPress = createPressLimiter()

  const asset = () => props.asset
  const isCurrent = computed(() => dock.currentSample?.id === props.asset.id)
  const isPlaying = computed(() => isCurrent.value && dock.isPlaying)
  const hasPeaks = computed(() => (props.asset.waveform_peaks?.length ?? 0) > 0)
  const processing = computed(() => processingLabel(props.asset.processing_status, session.role))

  // The download queue's newest item for this sample (desktop only), and
  // the drag of a downloaded sample out of the window.
  const downloads = isDesktopShell ? useDownloadStore() : null
  const drag = useSampleDrag(asset)
  const queueItem = computed(() => downloads?.queue.find((item) => item.sampleId === props.asset.id) ?? null)
  const isQueued = computed(() => queueItem.value?.status === 'queued' || queueItem.value?.status === 'downloading')
  const isDownloaded = computed(() => queueItem.value?.status === 'done')

  // The handle comes from the row's list (which keeps it while the row is
  // out of the page), or from a list of one outside any list.
  const handles = injectSampleHandles() ?? useSampleHandles(() => [props.asset])

  // The waveform, drawn a moment after the row appears.
  const waveform = shallowRef<WaveformView | null>(null)
  let stopProgress: (() => void) | null = null
  let cancelDraw: (() => void) | null = null
  let mounted = false

  function followProgress() {
    stopProgress?.()
    stopProgress = handles.showProgress(props.asset.id, (seconds) => waveform.value?.setTime(seconds))
  }

  function destroyWaveform() {
    cancelDraw?.()
    cancelDraw = null
    waveform.value?.destroy()
    waveform.value = null
  }

  function scheduleWaveform() {
    if (!mounted || waveform.value || cancelDraw || !props.waveform || !hasPeaks.value) return
    cancelDraw = drawSoon(() => {
      cancelDraw = null
      const area = waveformArea.value
      if (!area || waveform.value || !hasPeaks.value) return
      const sample = props.asset
      waveform.value = createWaveform(area, {
        peaks: sample.waveform_peaks ?? [],
        duration: sample.duration_seconds || 0,
        style: props.waveformLarge ? LARGE_WAVEFORM_STYLE : WAVEFORM_STYLE,
      })
      if (isCurrent.value) {
        if (sample.duration_seconds) dock.duration = sample.duration_seconds
        waveform.value.setTime(dock.currentTime)
      }
    })
  }

  onMounted(() => {
    mounted = true
    followProgress()
    scheduleWaveform()
  })

  // Peaks that arrive later (processing finished) still get their waveform.
  watch(hasPeaks, scheduleWaveform)
  watch(
    () => props.asset.id,
    () => {
      followProgress()
      destroyWaveform()
      scheduleWaveform()
      shownFavourite.value = null
    },
  )

  onBeforeUnmount(() => {
    mounted = false
    stopProgress?.()
    stopProgress = null
    destroyWaveform()
  })

  function togglePlay() {
    const sample = props.asset
    if (!sample.stream_url) return
    limitPress(async () => {
      await dock.switchToSample(sample)
      await dock.togglePlay()
    })
  }

  function hoverPreview() {
    if (!isPreviewLoaded(player, props.asset)) void previewOnHover(props.asset, deps)
  }

  // Favourite: the heart shows the new state at once and follows the
  // sample again once the request has ended.
  const shownFavourite = ref<boolean | null>(null)
  const favouriteBusy = ref(false)
  const isFavourite = computed(() => shownFavourite.value ?? !!props.asset.is_favorite)

  async function toggleFavourite() {
    if (!session.loggedIn) {
      await router.push({ name: 'Auth' })
      return
    }
    if (favouriteBusy.value) return
    const sample = props.asset
    favouriteBusy.value = true
    shownFavourite.value = !isFavourite.value
    try {
      // The row's own record goes along, so a sample outside the store's
      // lists (the sample page) is sent and updated too.
      await samples.toggleFavorite(sample.id, sample)
    } finally {
      favouriteBusy.value = false
      if (props.asset.id === sample.id) shownFavourite.value = null
    }
  }

  const downloadBusy = ref(false)

  async function download() {
    if (!props.download) return
    downloadBusy.value = true
    try {
      await props.download(props.asset)
    } finally {
      downloadBusy.value = false
    }
  }

  function reveal() {
    const item = queueItem.value
    if (item && downloads) void downloads.revealInFolder(item.id)
  }

  function openSample() {
    void router.push(`/sample/${props.asset.id}`)
  }

  function openPack() {
    const pack = props.asset.sample_pack
    if (pack?.id) void router.push(`/sample-pack/${pack.id}`)
  }

  /** A click on the row itself plays, unless it ends a drag. */
  function onRowClick(event: MouseEvent) {
    const target = event.target as Element | null
    if (target?.closest('a, button, input, [data-row-stop]') || drag.clickEndsDrag()) return
    togglePlay()
  }

  /** Keys of a focused row: Space plays, D downloads, Enter opens the pack. */
  function onKeydown(event: KeyboardEvent) {
    if (event.target !== event.currentTarget) return
    const isDownloadKey = event.code === 'KeyD' || event.key === 'd' || event.key === 'D'
    if (event.key !== ' ' && event.key !== 'Enter' && !isDownloadKey) return
    event.preventDefault()
    if (drag.dragging.value) return
    event.stopPropagation()
    if (event.key === ' ') togglePlay()
    else if (event.key === 'Enter') openPack()
    else void download()
  }

  return {
    isCurrent,
    isPlaying,
    hasPeaks,
    processing,
    queueItem,
    isQueued,
    isDownloaded,
    isFavourite,
    favouriteBusy,
    downloadBusy,
    togglePlay,
    hoverPreview,
    toggleFavourite,
    download,
    reveal,
    openSample,
    openPack,
    onRowClick,
    onKeydown,
    drag,
  }
}
