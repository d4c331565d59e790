// The creator pages' one way to call the service: a busy flag that is
// cleared whatever happens (a network failure too), and replies of requests
// that a later one has outdated dropped rather than applied.
import type { Ref } from 'vue'
import type { ApiResult } from '@/core/api/client'
import { errorDetail } from '@/core/api/errors'

export interface Reply<T> {
  /** The service accepted the call (2xx, no error body). */
  ok: boolean
  /** The parsed 2xx body; absent for an empty reply and for any failure. */
  data?: T
  /** The answer's status; null when no answer came. */
  status: number | null
  /** A refusal's `detail` as text, or null. */
  detail: string | null
  /** The platform's text when no answer came (or a 2xx body was not JSON). */
  networkError: string | null
  /** What the call threw then, for a page that names the failure's kind. */
  thrown?: unknown
  /** The call was cancelled (its signal aborted): no failure to report. */
  aborted?: boolean
}

export interface Requests {
  /** Every request begun before this call is outdated: its reply is dropped. */
  outdate(): void
  /** A check that stays true until the next outdate(). */
  stamp(): () => boolean
  /**
   * Runs `call` with `busy` set; the flag is cleared when the call ends,
   * unless a later request has outdated it (that one owns the flag now).
   * Gives null for an outdated reply.
   */
  run<T>(busy: Ref<boolean> | null, call: () => Promise<ApiResult<T>>): Promise<Reply<T> | null>
}

export function createRequests(): Requests {
  let generation = 0
  const stamp = () => {
    const mine = generation
    return () => mine === generation
  }
  return {
    outdate: () => void generation++,
    stamp,
    async run(busy, call) {
      const current = stamp()
      if (busy) busy.value = true
      try {
        const reply = await send(call)
        return current() ? reply : null
      } finally {
        if (busy && current()) busy.value = false
      }
    },
  }
}

/** Settles `call` as a Reply; never rejects. */
export async function send<T>(call: () => Promise<ApiResult<T>>): Promise<Reply<T>> {
  try {
    const { data, error, response } = await call()
    const ok = error === undefined && response.ok
    return { ok, data: ok ? data : undefined, status: response.status, detail: ok ? null : errorDetail(error), networkError: null }
  } catch (e) {
    const text = e instanceof Error ? e.message : String(e)
    const aborted = (e as { name?: unknown } | null)?.name === 'AbortError'
    return { ok: false, status: null, detail: null, networkError: text, thrown: e, aborted }
  }
}
