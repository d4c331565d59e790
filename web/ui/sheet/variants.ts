import { cva, type VariantProps } from 'class-variance-authority'

// The slide offset is read by the shared slide keyframes in theme.css.
export const sheetVariants = cva('ui-slide fixed z-50 flex flex-col gap-4 bg-background shadow-lg', {
  variants: {
    side: {
      top: 'inset-x-0 top-0 h-auto border-b [--ui-slide-from:0_-100%]',
      bottom: 'inset-x-0 bottom-0 h-auto border-t [--ui-slide-from:0_100%]',
      left: 'inset-y-0 left-0 h-full w-3/4 max-w-sm border-r [--ui-slide-from:-100%_0]',
      right: 'inset-y-0 right-0 h-full w-3/4 max-w-sm border-l [--ui-slide-from:100%_0]',
    },
  },
  defaultVariants: { side: 'right' },
})

export type SheetVariants = VariantProps<typeof sheetVariants>
