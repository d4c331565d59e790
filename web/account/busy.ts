// The account pages' one way to run a store action: a busy flag set for
// its length and cleared however it ends, and a rejection (no answer from
// the service, a refused bridge call) taken as a failure, never left to
// escape into the page.
import type { Ref } from 'vue'

/** The action's result, or `failed` when it rejected. */
export async function whileBusy<T, F = undefined>(
  flag: Ref<boolean> | null,
  action: () => Promise<T>,
  failed?: F,
): Promise<T | F> {
  if (flag) flag.value = true
  try {
    return await action()
  } catch (e) {
    console.warn('[account] request failed', e)
    return failed as F
  } finally {
    if (flag) flag.value = false
  }
}
