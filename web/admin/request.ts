// The one way admin pages call the service: a busy flag that is cleared
// however the call ends (a network failure included), the admin error toast
// (the body's `detail`, else the page's fallback), and replies outdated by a
// newer call of the same request dropped.
import { ref } from 'vue'
import type { ApiResult } from '@/core/api/client'
import { errorDetail } from '@/core/api/errors'
import { useAdminToast } from './toast'

export interface AdminFailure {
  /** The refusal's status; null when the call got no answer (it rejected). */
  status: number | null
  /** The error body's `detail` as text, or null. */
  detail: string | null
  /** What the call threw, when it rejected. */
  thrown?: unknown
}

export type AdminOutcome<T> =
  | { ok: true; data: T | undefined; response: Response }
  | { ok: false; stale: true }
  | { ok: false; stale: false; failure: AdminFailure }

export interface AdminRequestOptions {
  /** Shown when the failure has no `detail`. */
  fallback: string
  /** The toast text of a failure; the `detail`, else the fallback, unless given. */
  message?: (failure: AdminFailure, fallback: string) => string
  /** Failures that are an answer rather than an error: no toast. */
  quiet?: (failure: AdminFailure) => boolean
  /**
   * 'latest' (the default): a newer call outdates the ones before it, whose
   * outcome is then stale and shows nothing. 'each': calls overlap freely
   * (e.g. one per row) and each is reported.
   */
  overlap?: 'latest' | 'each'
}

export const detailOrFallback = (failure: AdminFailure, fallback: string) => failure.detail ?? fallback

/** "Kind: message" of a failure: "Error" for a refusal, the thrown error's own name otherwise. */
export function kindAndMessage(failure: AdminFailure, fallback: string): string {
  if (failure.status === null && failure.thrown instanceof Error) {
    return `${failure.thrown.name}: ${failure.thrown.message}`
  }
  if (failure.status === null) return `Error: ${String(failure.thrown ?? fallback)}`
  return `Error: ${failure.detail ?? fallback}`
}

export function useAdminRequest(options: AdminRequestOptions) {
  const { toast } = useAdminToast()
  const busy = ref(false)
  let inFlight = 0
  let latest = 0

  async function run<T>(call: () => Promise<ApiResult<T>>): Promise<AdminOutcome<T>> {
    const mine = ++latest
    inFlight++
    busy.value = true
    let outcome: AdminOutcome<T>
    try {
      const result = await call()
      // An empty refusal carries no error body: the status decides.
      outcome =
        result.error === undefined && result.response.ok
          ? { ok: true, data: result.data, response: result.response }
          : { ok: false, stale: false, failure: { status: result.response.status, detail: errorDetail(result.error) } }
    } catch (thrown) {
      outcome = { ok: false, stale: false, failure: { status: null, detail: null, thrown } }
    } finally {
      inFlight--
      busy.value = inFlight > 0
    }
    if (options.overlap !== 'each' && mine !== latest) return { ok: false, stale: true }
    if (!outcome.ok && !outcome.stale && !options.quiet?.(outcome.failure)) {
      toast((options.message ?? detailOrFallback)(outcome.failure, options.fallback), 'err')
    }
    return outcome
  }

  return { busy, run }
}
