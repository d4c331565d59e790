// The rows of a sample list that are in the document: those near the
// visible part of the page's scroll area, plus the focused one. The rest
// are space of their measured (or estimated) height, so a list of
// thousands costs what a screenful costs. Outside the shell (no scroll
// area) every row is in the document.
import { computed, nextTick, onBeforeUnmount, ref, shallowRef, watch, type ComponentPublicInstance, type Ref } from 'vue'
import { defaultRangeExtractor, useVirtualizer, type Range, type Virtualizer } from '@tanstack/vue-virtual'
import { useEventListener } from '@vueuse/core'
import type { SampleRecord } from '@/core/api/types'
import { useFoundPageScrollArea } from '@/core/pageScroll'
import { SIZED_FRAME_ATTRIBUTE } from '@/ui/scrollbar'

/** Heights a row is taken to have until it has been shown. */
export const ROW_HEIGHT_ESTIMATE = 77
export const CARD_HEIGHT_ESTIMATE = 178
/** Rows kept in the document beyond each edge of the visible part. */
export const OVERSCAN_ROWS = 6
/** At most this many rows are made in one frame. */
export const NEW_ROWS_PER_FRAME = 2
/** How long a row scrolled to from far away may take to be made before it gets the focus. */
const FOCUS_WAIT_FRAMES = 30

/**
 * A row's height as its resize observer reports it. A row just made is
 * taken at its known or estimated height until then: reading its height
 * at once would lay out the page once for every new row.
 */
function sizeFromObserver(element: Element, entry: ResizeObserverEntry | undefined, list: Virtualizer<HTMLElement, Element>): number {
  const box = entry?.borderBoxSize?.[0]
  if (box) return Math.round(box.blockSize)
  const index = list.indexFromElement(element)
  return list.itemSizeCache.get(list.options.getItemKey(index)) ?? list.options.estimateSize(index)
}

export interface RowWindowInput {
  /** The list element. */
  root: Ref<HTMLElement | null>
  /** The element the rows are placed in. */
  body: Ref<HTMLElement | null>
  assets: () => readonly SampleRecord[]
  estimate: () => number
}

export interface ShownRow {
  asset: SampleRecord
  index: number
  /** Offset from the top of the rows' element; null when rows flow. */
  top: number | null
}

export function useRowWindow({ root, body, assets, estimate }: RowWindowInput) {
  const area = useFoundPageScrollArea()
  // Where the rows begin in the scroll area's content.
  const margin = ref(0)
  const focusedId = ref<string | null>(null)
  const focusedIndex = computed(() => (focusedId.value === null ? -1 : assets().findIndex((a) => a.id === focusedId.value)))

  const virtualizer = useVirtualizer(
    computed(() => {
      const keep = focusedIndex.value
      return {
        count: assets().length,
        enabled: area.value !== null,
        getScrollElement: () => area.value,
        estimateSize: () => estimate(),
        getItemKey: (index: number) => assets()[index]?.id ?? index,
        overscan: OVERSCAN_ROWS,
        scrollMargin: margin.value,
        measureElement: sizeFromObserver,
        // The focused row stays, so the keyboard focus is never lost to a scroll.
        rangeExtractor: (range: Range) => {
          const indexes = defaultRangeExtractor(range)
          return keep < 0 || indexes.includes(keep) ? indexes : [...indexes, keep].sort((a, b) => a - b)
        },
      }
    }),
  )

  // The rows the visible part asks for.
  const wanted = computed<ShownRow[]>(() => {
    const list = assets()
    if (!area.value) return list.map((asset, index) => ({ asset, index, top: null }))
    const shown: ShownRow[] = []
    for (const item of virtualizer.value.getVirtualItems()) {
      const asset = list[item.index]
      if (asset) shown.push({ asset, index: item.index, top: item.start - margin.value })
    }
    return shown
  })

  // Rows are made a few per frame: a jump of a whole screen fills in over
  // a few short frames instead of one long one. Rows in view come first.
  const made = shallowRef(new Set<string>())
  let filling: number | null = null

  function fill() {
    filling = null
    const range = virtualizer.value.range
    const inView = (row: ShownRow) => !!range && row.index >= range.startIndex && row.index <= range.endIndex
    const order = [...wanted.value.filter(inView), ...wanted.value.filter((row) => !inView(row))]
    const next = new Set<string>()
    let added = 0
    for (const { asset } of order) {
      if (made.value.has(asset.id)) next.add(asset.id)
      else if (added < NEW_ROWS_PER_FRAME) {
        next.add(asset.id)
        added++
      }
    }
    made.value = next
    if (next.size < order.length) filling = requestAnimationFrame(fill)
  }

  // Filled in the next animation frame: a scroll's rows are made in the
  // frame that shows it, and the next few in the frames after.
  watch(wanted, () => {
    if (area.value && filling === null) filling = requestAnimationFrame(fill)
  })
  onBeforeUnmount(() => filling !== null && cancelAnimationFrame(filling))

  const rows = computed(() => (area.value ? wanted.value.filter((row) => made.value.has(row.asset.id)) : wanted.value))

  // The element the rows are placed in: as tall as every row together.
  const frame = computed(() =>
    area.value
      ? { style: { position: 'relative' as const, height: `${virtualizer.value.getTotalSize()}px` }, [SIZED_FRAME_ATTRIBUTE]: '' }
      : {},
  )

  function rowStyle(row: ShownRow) {
    return row.top === null ? undefined : { position: 'absolute' as const, left: '0', right: '0', top: `${row.top}px` }
  }

  /** Ref callback of a placed row: its height is measured while it is shown. */
  function measure(target: Element | ComponentPublicInstance | null) {
    const element = target instanceof Element ? target : (target?.$el as Element | undefined)
    if (element instanceof Element && area.value) virtualizer.value.measureElement(element)
  }

  // Another layout has rows of another height.
  watch(estimate, () => virtualizer.value.measure())

  // The rows' offset changes with whatever is above them in the page, and
  // anything that moves them changes the size of the scroll area's content.
  function updateMargin() {
    const scroller = area.value
    const rowsElement = body.value
    if (!scroller || !rowsElement) return
    const offset = Math.round(rowsElement.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop)
    if (offset !== margin.value) margin.value = offset
  }
  let resizes: ResizeObserver | null = null
  watch(area, (scroller) => {
    resizes?.disconnect()
    resizes = null
    if (!scroller || typeof ResizeObserver === 'undefined') return
    resizes = new ResizeObserver(updateMargin)
    for (const child of scroller.children) resizes.observe(child)
    updateMargin()
  })
  onBeforeUnmount(() => resizes?.disconnect())

  function indexOf(target: EventTarget | null): number {
    const placed = target instanceof Element ? target.closest<HTMLElement>('[data-index]') : null
    return placed && body.value?.contains(placed) ? Number(placed.dataset.index) : -1
  }
  useEventListener(root, 'focusin', (event: FocusEvent) => {
    focusedId.value = assets()[indexOf(event.target)]?.id ?? null
  })
  useEventListener(root, 'focusout', (event: FocusEvent) => {
    if (!root.value?.contains(event.relatedTarget as Node | null)) focusedId.value = null
  })

  /** The row element of a list position, when it is in the document. */
  function rowElement(index: number): HTMLElement | null {
    const placed = body.value?.querySelector<HTMLElement>(`[data-index="${index}"]`)
    if (!placed) return null
    return placed.matches('[data-asset-item]') ? placed : placed.querySelector<HTMLElement>('[data-asset-item]')
  }

  /** Brings a row into view (nearest edge, smooth) and focuses it on the next tick. */
  function scrollToRow(index: number) {
    const element = rowElement(index)
    if (element) {
      element.scrollIntoView({ block: 'nearest', behavior: 'smooth' })
      void nextTick(() => element.focus({ preventScroll: true }))
      return
    }
    // Far from the visible part: the row is made where the list lands.
    if (!area.value) return
    virtualizer.value.scrollToIndex(index, { align: 'center', onSettled: () => focusWhenMade(index) })
  }

  function focusWhenMade(index: number, frames = FOCUS_WAIT_FRAMES) {
    const element = rowElement(index)
    if (element) element.focus({ preventScroll: true })
    else if (frames > 0) requestAnimationFrame(() => focusWhenMade(index, frames - 1))
  }

  return { rows, frame, rowStyle, measure, scrollToRow }
}
