// A stand-in for the API client in unit tests: every call waits until the
// test answers it, so answers can arrive in any order.
import type { ApiResult, CallInit } from '@/core/api/client'

export interface PendingCall {
  method: string
  path: string
  init: CallInit
  /** A 2xx answer with this JSON body (or none). */
  ok(data?: unknown, status?: number): Promise<void>
  /** A failure answer with this status and parsed body. */
  fail(status: number, error?: unknown): Promise<void>
  /** An answer without a body: the client then gives neither data nor error. */
  empty(status: number): Promise<void>
  /** No answer at all (network failure). */
  drop(): Promise<void>
  settled: boolean
}

// Lets the awaiting code run on; microtasks only, so fake timers do not stall it.
async function flush() {
  for (let i = 0; i < 10; i++) await Promise.resolve()
}

export function createFakeApi() {
  const calls: PendingCall[] = []
  // With false, requests ignore their abort signal, like a transport that cannot cancel.
  const options = { abortable: true }
  const call =
    (method: string) =>
    <T>(path: string, init: CallInit = {}): Promise<ApiResult<T>> =>
      new Promise((resolve, reject) => {
        const settle = (fn: () => void) => {
          pending.settled = true
          fn()
          return flush()
        }
        const pending: PendingCall = {
          method,
          path,
          init,
          settled: false,
          ok: (data, status = 200) => settle(() => resolve({ data: data as T, response: new Response(null, { status }) })),
          fail: (status, error = {}) =>
            settle(() => resolve({ error: error as never, response: new Response(null, { status }) })),
          empty: (status) => settle(() => resolve({ response: new Response(null, { status }) })),
          drop: () => settle(() => reject(new TypeError('Failed to fetch'))),
        }
        init.signal?.addEventListener('abort', () => {
          if (options.abortable && !pending.settled) void settle(() => reject(new DOMException('aborted', 'AbortError')))
        })
        calls.push(pending)
      })
  const client = {
    GET: call('GET'),
    POST: call('POST'),
    PUT: call('PUT'),
    PATCH: call('PATCH'),
    DELETE: call('DELETE'),
  }
  return {
    client,
    calls,
    options,
    /** Calls not answered yet, optionally of one path. */
    open: (path?: string) => calls.filter((c) => !c.settled && (!path || c.path === path)),
    last: () => calls[calls.length - 1],
  }
}

type FakeApi = ReturnType<typeof createFakeApi>

/** The fake that the mocked client module currently answers with. */
export const fakeApi = { current: createFakeApi() }

export function freshFakeApi(): FakeApi {
  fakeApi.current = createFakeApi()
  return fakeApi.current
}

/**
 * Stand-in for '@/core/api/client' in tests:
 *   vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())
 */
export function fakeClientModule() {
  const apiClient = new Proxy({}, { get: (_, method: string) => (fakeApi.current.client as Record<string, unknown>)[method] })
  return { apiClient, authClient: apiClient }
}
