// A list's end marker asking for the next page through the list's gate
// (./nextPage): while the marker is in view, only while a next page may hold
// rows, and after a page that brought nothing not again at once.
import { nextTick, onBeforeUnmount, onMounted, watch, type Ref } from 'vue'
import { useEventListener } from '@vueuse/core'
import { createNextPageGate, type ListPages, type NextPageGateOptions } from './nextPage'

export interface EndMarkerOptions extends NextPageGateOptions {
  /** The element at the list's end; it may come and go. */
  marker: Ref<HTMLElement | null>
  /** The list as it stands; `shown` counts its rows. */
  pages: () => ListPages
  /** Asks for the next page; settles when that page has ended. */
  loadMore: () => unknown
}

export function useEndMarker(options: EndMarkerOptions): void {
  const gate = createNextPageGate(options.pages, options)
  let observer: IntersectionObserver | null = null
  let observed: HTMLElement | null = null

  /** Observing the marker afresh: its first report says whether it is in view now. */
  function observe(marker: HTMLElement | null): void {
    if (observed) observer?.unobserve(observed)
    observed = marker
    if (marker) observer?.observe(marker)
    else gate.markerSeen(false)
  }

  async function askForMore(): Promise<void> {
    const before = options.pages().shown
    let added = false
    try {
      await options.loadMore()
      await nextTick()
      added = options.pages().shown > before
    } catch {
      // A failed page is one that brought nothing.
    }
    gate.pageEnded(added)
    // The end may still be in view (a short page, rows a filter hides).
    if (added) observe(options.marker.value)
  }

  onMounted(() => {
    if (typeof IntersectionObserver === 'undefined') return
    // Seen in the window's view, as clipped by every scrolling box around it.
    observer = new IntersectionObserver((entries) => {
      const last = entries[entries.length - 1]
      if (last && gate.markerSeen(last.isIntersecting)) void askForMore()
    })
    observe(options.marker.value)
  })
  onBeforeUnmount(() => {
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

  useEventListener(
    window,
    'scroll',
    () => {
      if (observer && gate.scrolled()) void askForMore()
    },
    { capture: true, passive: true },
  )
}
