// Class lists of the row's controls, worked out once for every row.
import { buttonVariants } from '@/ui/button'
import { cn } from '@/ui/cn'

export const ICON_BUTTON = cn(buttonVariants({ variant: 'ghost', size: 'icon' }), 'size-8')
export const ROUND_PLAY_BUTTON = cn(buttonVariants({ variant: 'secondary', size: 'icon' }), 'size-7 rounded-full')
export const TAG_CHIP =
  'inline-flex h-5 max-w-32 items-center truncate rounded-full border px-2 text-[11px] leading-none transition-colors'

/**
 * Rows off screen skip style, layout and paint, so a list costs the same
 * however long it grows. (Not for rows with the tag editor: its results
 * list must show past the row.)
 */
export const OFFSCREEN_SKIP = '[content-visibility:auto]'
// Rows not drawn yet are taken as slightly taller than they are, so the
// end of a list never seems nearer than it is.
export const ROW_HEIGHT_GUESS = '[contain-intrinsic-size:auto_5rem]'
export const CARD_HEIGHT_GUESS = '[contain-intrinsic-size:auto_11rem]'
