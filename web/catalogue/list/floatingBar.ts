// Whether the floating search bar shows: exactly while the filter panel is
// out of view within the page's scroll area.
import { nextTick, onBeforeUnmount, onMounted, ref, watch, type Ref } from 'vue'
import { usePageScrollArea } from '@/core/shell/pageScroll'

export const SCROLL_AREA_RETRY_MS = 100

/** The closest ancestor that scrolls vertically and has more content than room. */
export function scrollableAncestor(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY
    if ((overflow === 'auto' || overflow === 'scroll' || overflow === 'overlay') && node.scrollHeight > node.clientHeight) {
      return node
    }
  }
  return null
}

export function useFloatingBar(panel: Ref<HTMLElement | null>, enabled: () => boolean) {
  const findScrollArea = usePageScrollArea()
  const visible = ref(false)
  const scrollArea = ref<HTMLElement | null>(null)
  let retry: ReturnType<typeof setInterval> | null = null
  let observer: IntersectionObserver | null = null
  let alive = true

  function stop() {
    if (retry) clearInterval(retry)
    retry = null
    observer?.disconnect()
    observer = null
    visible.value = false
  }

  function watchPanel() {
    const element = panel.value
    if (!element || typeof IntersectionObserver === 'undefined') return
    const root = scrollableAncestor(element) ?? scrollArea.value
    observer = new IntersectionObserver(
      (entries) => {
        const entry = entries[entries.length - 1]
        if (entry) visible.value = !entry.isIntersecting
      },
      { root },
    )
    observer.observe(element)
  }

  async function start() {
    stop()
    if (!enabled()) return
    await nextTick()
    await nextTick()
    if (!alive || !enabled()) return
    scrollArea.value = findScrollArea()
    if (scrollArea.value) return watchPanel()
    retry = setInterval(() => {
      scrollArea.value = findScrollArea()
      if (!scrollArea.value) return
      if (retry) clearInterval(retry)
      retry = null
      watchPanel()
    }, SCROLL_AREA_RETRY_MS)
  }

  // A row that had the focus keeps it while the bar comes and goes.
  watch(visible, () => {
    const row = document.activeElement?.closest<HTMLElement>('[data-asset-item]')
    if (row) requestAnimationFrame(() => row.focus({ preventScroll: true }))
  })

  onMounted(start)
  watch(enabled, () => void start())
  onBeforeUnmount(() => {
    alive = false
    stop()
  })

  /** Smoothly back to the top of the page. */
  function scrollToTop() {
    const area = scrollArea.value
    if (area) area.scrollTo({ top: 0, behavior: 'smooth' })
    else window.scrollTo({ top: 0, behavior: 'smooth' })
  }

  return { visible, scrollToTop }
}
