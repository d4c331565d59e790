// Class lists of the row's controls, worked out once for every row.
import { buttonVariants } from '@/ui/button'
import { cn } from '@/ui/cn'

export const ICON_BUTTON = cn(buttonVariants({ variant: 'ghost', size: 'icon' }), 'size-8')
export const ROUND_PLAY_BUTTON = cn(buttonVariants({ variant: 'secondary', size: 'icon' }), 'size-7 rounded-full')
export const TAG_CHIP =
  'inline-flex h-5 max-w-32 items-center truncate rounded-full border px-2 text-[11px] leading-none transition-colors'

