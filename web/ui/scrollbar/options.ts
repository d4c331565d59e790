import type { PartialOptions } from 'overlayscrollbars'

// "os-lirvat" is styled in theme.css; the bars stay visible at all times.
export const SCROLLBAR_THEME = 'os-lirvat'

export const scrollbarOptions: PartialOptions = {
  scrollbars: { theme: SCROLLBAR_THEME, autoHide: 'never', clickScroll: true },
}
