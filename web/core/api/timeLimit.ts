// How long a request of the API client may wait for its whole answer. A
// network that accepts and never answers (a captive portal, a switch of
// networks, a sleeping laptop) would otherwise hold the view, or the
// download, that waits on it.
import type { Call, CallInit } from './client'

/** The time limit of most requests. */
export const REQUEST_TIME_LIMIT_MS = 30_000
/** The same for endpoints whose own work may take long: a model's completion, a recount over packs. */
export const LONG_REQUEST_TIME_LIMIT_MS = 120_000
const LONG_WORK = [/\/llm\//, /\/recalculate$/, /\/restore-deleted$/]

export function timeLimitFor(path: string): number {
  return LONG_WORK.some((pattern) => pattern.test(path)) ? LONG_REQUEST_TIME_LIMIT_MS : REQUEST_TIME_LIMIT_MS
}

/** A request that got no whole answer within its time limit: it fails as a network failure does. */
export class RequestTimeout extends Error {
  override name = 'TimeoutError'
  constructor(path: string, limitMs: number) {
    super(`no answer to ${path} within ${limitMs / 1000} s`)
  }
}

/**
 * `call` bounded by its path's time limit: past it the request is aborted
 * and the call rejects with a RequestTimeout, even while a token refresh it
 * waits on is still out. Answers read as anything but JSON (files) go
 * unbounded: their size, not the service, sets how long they take.
 */
export function withTimeLimit(call: Call, limitFor: (path: string) => number): Call {
  return <T>(path: string, init: CallInit = {}) => {
    if (init.parseAs !== undefined && init.parseAs !== 'json') return call<T>(path, init)
    const limit = limitFor(path)
    const timedOut = new AbortController()
    const signal = init.signal ? AbortSignal.any([init.signal, timedOut.signal]) : timedOut.signal
    let timer: ReturnType<typeof setTimeout> | undefined
    const expiry = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        const timeout = new RequestTimeout(path, limit)
        timedOut.abort(timeout)
        reject(timeout)
      }, limit)
    })
    return Promise.race([call<T>(path, { ...init, signal }), expiry]).finally(() => clearTimeout(timer))
  }
}
