// The admin console's toast messages: one list for every admin page, kept at
// module level so that a toast outlives a change of page. Each change
// replaces the list as a whole, so every view of it sees the change.
import { readonly, shallowRef, type DeepReadonly, type Ref } from 'vue'

export type ToastType = 'info' | 'ok' | 'err'

export interface ToastItem {
  id: number
  message: string
  type: ToastType
}

export const TOAST_LIFETIME_MS = 3500

const list = shallowRef<ToastItem[]>([])
let lastId = 0

function remove(id: number): void {
  if (list.value.some((t) => t.id === id)) list.value = list.value.filter((t) => t.id !== id)
}

function toast(message: string, type: ToastType = 'info'): void {
  const id = ++lastId
  list.value = [...list.value, { id, message, type }]
  setTimeout(() => remove(id), TOAST_LIFETIME_MS)
}

const shared = readonly(list) as DeepReadonly<Ref<ToastItem[]>>

export function useAdminToast() {
  return { toasts: shared, toast, remove }
}

/** The outcome of a run over many items: its success line, and "Ошибок: {failed}" (err) when any failed. */
export function toastOutcome(message: string, failed: number): void {
  toast(message, 'ok')
  if (failed > 0) toast(`Ошибок: ${failed}`, 'err')
}

/** The shared list alone, for the view that draws it. */
export function adminToastList() {
  return shared
}
