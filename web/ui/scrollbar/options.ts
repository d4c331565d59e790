import type { PartialOptions } from 'overlayscrollbars'

// "os-lirvat" is styled in theme.css; the bars stay visible at all times.
export const SCROLLBAR_THEME = 'os-lirvat'

/**
 * Marks an element whose height is set on it (a list that places its rows
 * itself): changes inside it never change the size of the scrolled content.
 */
export const SIZED_FRAME_ATTRIBUTE = 'data-sized-frame'

/**
 * Changes the scrollbars need not look at: inside a sized frame, or in a
 * node already taken out of the page. Each change looked at measures the
 * whole content at once, which would make every row a list adds or drops
 * lay out the page again.
 */
export function leavesContentSize(mutation: MutationRecord): boolean {
  const target = mutation.target
  if (!target.isConnected) return true
  const element = target instanceof Element ? target : target.parentElement
  const frame = element?.closest(`[${SIZED_FRAME_ATTRIBUTE}]`)
  // The frame's own attributes carry its height.
  return !!frame && !(frame === target && mutation.type === 'attributes')
}

export const scrollbarOptions: PartialOptions = {
  scrollbars: { theme: SCROLLBAR_THEME, autoHide: 'never', clickScroll: true },
  // No load listener on every image of the content (the library's default):
  // in the desktop window, a page left by a fresh load after such an image
  // was taken out of the content was never freed (its heap, a thread and
  // open files each time). Images here sit in boxes of fixed size, and the
  // content's own size is watched anyway.
  update: { ignoreMutation: leavesContentSize, elementEvents: null },
}
