// Whether the floating search bar shows: exactly while the filter panel is
// out of view within the page's scroll area.
import { nextTick, onBeforeUnmount, ref, watch, type Ref } from 'vue'
import { useFoundPageScrollArea } from '@/core/pageScroll'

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
  const scrollArea = useFoundPageScrollArea()
  const visible = ref(false)
  let observer: IntersectionObserver | null = null

  function stop() {
    observer?.disconnect()
    observer = null
    visible.value = false
  }

  function watchPanel() {
    stop()
    const element = panel.value
    if (!enabled() || !scrollArea.value || !element || typeof IntersectionObserver === 'undefined') return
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

  // Watching starts once the scroll area is found, and again whenever the
  // filters are shown or hidden.
  watch(scrollArea, watchPanel)
  watch(enabled, async () => {
    stop()
    await nextTick()
    watchPanel()
  })
  onBeforeUnmount(stop)

  // A row that had the focus keeps it while the bar comes and goes.
  watch(visible, () => {
    const row = document.activeElement?.closest<HTMLElement>('[data-asset-item]')
    if (row) requestAnimationFrame(() => row.focus({ preventScroll: true }))
  })

  /** Smoothly back to the top of the page. */
  function scrollToTop() {
    const area = scrollArea.value
    if (area) area.scrollTo({ top: 0, behavior: 'smooth' })
    else window.scrollTo({ top: 0, behavior: 'smooth' })
  }

  return { visible, scrollToTop }
}
