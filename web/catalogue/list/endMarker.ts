// A list's end marker asking for the next page through the list's gate
// (./nextPage): while the marker is in view, only while a next page may hold
// rows, and after a page that brought nothing again only after a pause.
import { nextTick, onBeforeUnmount, onMounted, watch, type Ref } from 'vue'
import { useEventListener } from '@vueuse/core'
import { createNextPageGate, type ListPages } from './nextPage'

export interface EndMarkerOptions {
  /** The element at the list's end; it may come and go. */
  marker: Ref<HTMLElement | null>
  /** The list as it stands; `shown` counts its rows. */
  pages: () => ListPages
  /** Asks for the next page; settles when that page has ended. */
  loadMore: () => unknown
  /**
   * What the list shows rows of (a search round, filters): when it changes,
   * the list's pages start afresh.
   */
  query?: () => unknown
}

export function useEndMarker(options: EndMarkerOptions): void {
  let observer: IntersectionObserver | null = null
  let observed: HTMLElement | null = null

  const gate = createNextPageGate({
    pages: options.pages,
    async loadPage() {
      const before = options.pages().shown
      await options.loadMore()
      await nextTick()
      return options.pages().shown > before
    },
    lookAgain: () => observe(options.marker.value),
  })

  /** Observing the marker afresh: its first report says whether it is in view now. */
  function observe(marker: HTMLElement | null): void {
    if (observed) observer?.unobserve(observed)
    observed = marker
    if (marker) observer?.observe(marker)
    else gate.markerSeen(false)
  }

  onMounted(() => {
    if (typeof IntersectionObserver === 'undefined') return
    // Seen in the window's view, as clipped by every scrolling box around it.
    observer = new IntersectionObserver((entries) => {
      const last = entries[entries.length - 1]
      if (last) gate.markerSeen(last.isIntersecting)
    })
    observe(options.marker.value)
  })
  onBeforeUnmount(() => {
    gate.stop()
    observer?.disconnect()
    observer = null
  })

  // A new marker, rows that came another way (a first page, a new search)
  // or a list that may be asked again are looked at afresh; rows of the
  // gate's own page are once it has ended.
  watch(options.marker, (marker) => observe(marker), { flush: 'post' })
  watch(
    () => [options.pages().shown, options.pages().canAsk],
    () => {
      if (!gate.asking) observe(options.marker.value)
    },
    { flush: 'post' },
  )
  // At once, so that a page the new search cancels ends unheard.
  if (options.query) {
    watch(
      options.query,
      () => {
        gate.restart()
        void nextTick(() => observe(options.marker.value))
      },
      { flush: 'sync' },
    )
  }

  useEventListener(
    window,
    'scroll',
    () => {
      if (observer) gate.scrolled()
    },
    { capture: true, passive: true },
  )
}
