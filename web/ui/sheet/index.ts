// A sheet is a dialog that slides in from a side; root, title and
// description are the dialog's own.
export { default as Sheet } from '@/ui/dialog/Dialog.vue'
export { default as SheetDescription } from '@/ui/dialog/DialogDescription.vue'
export { default as SheetTitle } from '@/ui/dialog/DialogTitle.vue'
export { default as SheetContent } from './SheetContent.vue'
export { default as SheetHeader } from './SheetHeader.vue'
export { sheetVariants, type SheetVariants } from './variants'
export { DialogClose as SheetClose, DialogTrigger as SheetTrigger } from 'reka-ui'
