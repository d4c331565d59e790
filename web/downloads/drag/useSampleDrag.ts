// The drag gesture of one sample row on the desktop. A downloaded sample is
// dragged out once the pointer has moved 8 px with the main button held; a
// press held 300 ms on any other sample opens the "not downloaded" prompt.
import { computed, getCurrentInstance, onBeforeUnmount, ref } from 'vue'
import type { SampleRecord } from '@/core/api/types'
import { isDesktopShell } from '@/core/bridge'
import { useSampleStore } from '@/catalogue'
import { useDownloadStore } from '../downloadStore'
import { REVEAL_HINT, dragSampleOut } from './dragOut'
import { moveDragPreview, removeDragPreview, showDragPreview } from './dragPreview'
import { rememberPromptSample } from './dragPrompt'

export const DRAG_THRESHOLD_PX = 8
export const LONG_PRESS_MS = 300
export const HINT_MS = 3000

export function useSampleDrag(sample: () => SampleRecord) {
  const downloads = useDownloadStore()
  const samples = useSampleStore()

  const dragging = ref(false)
  const busy = ref(false)
  const hint = ref('')
  /** A drag started since the last press: the click that ends it must not play. */
  let dragged = false
  let press: { x: number; y: number } | null = null
  let coverUrl: string | null = null
  let packId: string | null = null
  let longPress: ReturnType<typeof setTimeout> | null = null
  let hintTimer: ReturnType<typeof setTimeout> | null = null
  let listening = false
  let run = 0

  /** The newest queue item of the sample is done. */
  const isDownloaded = computed(() => downloads.queue.find((item) => item.sampleId === sample().id)?.status === 'done')

  function clearLongPress() {
    if (longPress) clearTimeout(longPress)
    longPress = null
  }

  function setHint(text: string) {
    if (hintTimer) clearTimeout(hintTimer)
    hintTimer = null
    hint.value = text
    if (text) hintTimer = setTimeout(() => setHint(''), HINT_MS)
  }

  /** Text selection of the whole page, off while a row is dragged (WebKit reads the prefixed name). */
  function allowSelection(on: boolean) {
    for (const name of ['user-select', '-webkit-user-select']) {
      if (on) document.body.style.removeProperty(name)
      else document.body.style.setProperty(name, 'none')
    }
  }

  function listen(on: boolean) {
    if (on === listening) return
    listening = on
    if (on) document.addEventListener('pointerup', onPointerUp)
    else document.removeEventListener('pointerup', onPointerUp)
  }

  function onPointerDown(event: PointerEvent) {
    if (!isDesktopShell || event.button !== 0 || busy.value) return
    dragged = false
    if (!isDownloaded.value) {
      clearLongPress()
      const shown = sample()
      longPress = setTimeout(() => {
        longPress = null
        rememberPromptSample(shown)
        samples.showDragRequiresDownloadDialog(shown.id)
      }, LONG_PRESS_MS)
      return
    }
    press = { x: event.clientX, y: event.clientY }
    dragging.value = false
    setHint('')
    coverUrl = sample().sample_pack?.cover_url || null
    packId = sample().sample_pack?.id || null
  }

  async function startDrag() {
    const mine = ++run
    busy.value = true
    try {
      await dragSampleOut(sample(), coverUrl, packId, () => setHint(REVEAL_HINT))
    } catch (error) {
      console.error('[drag] drag failed:', error)
    } finally {
      if (run === mine) busy.value = false
    }
  }

  function onPointerMove(event: PointerEvent) {
    if (!isDesktopShell || !isDownloaded.value || !press) return
    if (!dragging.value) {
      if (Math.hypot(event.clientX - press.x, event.clientY - press.y) < DRAG_THRESHOLD_PX) return
      dragging.value = true
      dragged = true
      event.preventDefault()
      allowSelection(false)
      showDragPreview(event.clientX, event.clientY, coverUrl)
      listen(true)
      void startDrag()
      return
    }
    event.preventDefault()
    moveDragPreview(event.clientX, event.clientY)
  }

  function onPointerUp() {
    clearLongPress()
    press = null
    dragging.value = false
    busy.value = false
    removeDragPreview()
    allowSelection(true)
    listen(false)
  }

  /** For the row's click: true when it ends a drag and must not toggle playback. */
  function clickEndsDrag(): boolean {
    return dragging.value || dragged
  }

  if (getCurrentInstance()) {
    onBeforeUnmount(() => {
      clearLongPress()
      listen(false)
      if (hintTimer) clearTimeout(hintTimer)
    })
  }

  return { dragging, busy, hint, isDownloaded, onPointerDown, onPointerMove, onPointerUp, clickEndsDrag }
}
