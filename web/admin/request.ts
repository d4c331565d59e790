// The one way admin pages call the service, on the creator area's request
// mechanics: a busy flag that is cleared however the call ends (a network
// failure included), replies outdated by a newer call of the same request
// dropped, and the admin error toast: the body's `detail`, else the page's
// fallback.
import { ref, shallowRef } from 'vue'
import type { ApiResult } from '@/core/api/client'
import { createRequests, send, type Reply } from '@/creator/wizard/request'
import { useAdminToast } from './toast'

export type { Reply }

export interface AdminRequestOptions {
  /** Shown when the failure has no `detail`. */
  fallback: string
  /** The toast text of a failure; the `detail`, else the fallback, unless given. */
  message?: (reply: Reply<unknown>, fallback: string) => string
  /** Failures that are an answer rather than an error: no toast. */
  quiet?: (reply: Reply<unknown>) => boolean
}

export const detailOrFallback = (reply: Reply<unknown>, fallback: string) => reply.detail ?? fallback

/** "Kind: message": "Error" and the `detail` (or fallback) for a refusal, the thrown error's own name for no answer. */
export function kindAndMessage(reply: Reply<unknown>, fallback: string): string {
  if (reply.status === null) {
    const name = reply.thrown instanceof Error ? reply.thrown.name : 'Error'
    return `${name}: ${reply.networkError ?? fallback}`
  }
  return `Error: ${reply.detail ?? fallback}`
}

/** Shows the admin error toast for a failed reply; nothing for a success, an outdated or a cancelled one. */
export function toastFailure(
  reply: Reply<unknown> | null,
  fallback: string,
  message: AdminRequestOptions['message'] = detailOrFallback,
): void {
  if (reply && !reply.ok && !reply.aborted) useAdminToast().toast(message(reply, fallback), 'err')
}

/** One call whose answer always counts (changes of different rows don't outdate each other); failures toast. */
export async function adminSend<T>(call: () => Promise<ApiResult<T>>, fallback: string): Promise<Reply<T>> {
  const reply = await send(call)
  toastFailure(reply, fallback)
  return reply
}

export function useAdminRequest(options: AdminRequestOptions) {
  const busy = ref(false)
  const requests = createRequests()

  /** The reply, or null when a newer call outdated it (then nothing is shown). */
  async function run<T>(call: () => Promise<ApiResult<T>>): Promise<Reply<T> | null> {
    requests.outdate()
    const reply = await requests.run(busy, call)
    if (reply && !reply.ok && !options.quiet?.(reply)) toastFailure(reply, options.fallback, options.message)
    return reply
  }

  return { busy, run }
}

/**
 * Actions on single rows (delete this pack, ban this user): each row is busy
 * while its own request runs, and a second press on it meanwhile sends
 * nothing; rows never outdate each other, so every reply counts.
 */
export function useRowRequests(fallback: string) {
  const busy = shallowRef<ReadonlySet<string | number>>(new Set())

  const isBusy = (id: string | number) => busy.value.has(id)

  /** The reply, or null when that row's request was already running (nothing sent). */
  async function run<T>(id: string | number, call: () => Promise<ApiResult<T>>): Promise<Reply<T> | null> {
    if (isBusy(id)) return null
    busy.value = new Set([...busy.value, id])
    try {
      return await adminSend(call, fallback)
    } finally {
      busy.value = new Set([...busy.value].filter((other) => other !== id))
    }
  }

  return { isBusy, run }
}
