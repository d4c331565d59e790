// The one client of the service API. Every call settles with a pair:
// `data` (parsed 2xx reply) or `error` (parsed error body, or its text),
// and `response` for the status. A network failure, or a 2xx reply that is
// not JSON, rejects the call.
import createClient, { type Middleware } from 'openapi-fetch'
import { settings } from '@/core/settings'
import { clearCache } from '@/core/session/profile-cache'
import type { ApiError, TokenPair } from './types'
import { clearTokens, getAccessToken, setTokens, storedTokens } from './tokens'
import { serializePath, serializeQuery } from './serialize'
import { timeLimitFor, withTimeLimit } from './timeLimit'

export type ParseAs = 'json' | 'text' | 'blob' | 'arrayBuffer' | 'stream'

export interface CallInit {
  params?: {
    path?: Record<string, string | number>
    query?: Record<string, unknown>
  }
  body?: unknown
  headers?: Record<string, string>
  signal?: AbortSignal
  parseAs?: ParseAs
}

export type ApiResult<T> =
  | { data?: T; error?: undefined; response: Response }
  | { data?: undefined; error: ApiError; response: Response }

export type Call = <T = unknown>(path: string, init?: CallInit) => Promise<ApiResult<T>>

export interface ApiClient {
  GET: Call
  POST: Call
  PUT: Call
  PATCH: Call
  DELETE: Call
  HEAD: Call
  OPTIONS: Call
  TRACE: Call
  use(...middleware: Middleware[]): void
  eject(...middleware: Middleware[]): void
}

export interface ClientOptions {
  baseUrl: string
  /** Called once per failed refresh, after the tokens are gone. */
  onSignedOut?: () => void
  fetch?: typeof fetch
  /** Each path's time limit (tests shorten it). */
  timeLimitFor?: (path: string) => number
}

export const REFRESH_PATH = '/api/v1/auth/refresh'
/** The Web Lock that every window of the app takes around a token refresh. */
export const REFRESH_LOCK = 'lirvat-token-refresh'
const BEARER = 'Bearer '

/** How long a window that waited for the lock gives storage to show the pair just stored by another. */
export const STORAGE_CATCH_UP_MS = 500

/**
 * Runs `task` while no other window runs one under the refresh lock, telling
 * it whether it had to wait for one; alone where there are no Web Locks.
 */
function acrossWindows<T>(task: (waited: boolean) => Promise<T>): Promise<T> {
  const locks = globalThis.navigator?.locks
  if (!locks) return task(false)
  return locks.request(REFRESH_LOCK, { ifAvailable: true }, (lock) =>
    lock ? task(false) : locks.request(REFRESH_LOCK, () => task(true)),
  )
}

/**
 * A write of another window reaches this one's storage a moment after that
 * window lets the lock go: waits until storage holds an access token other
 * than `stale`, for a short while at most.
 */
async function storageCatchUp(stale: string | null): Promise<void> {
  for (const end = Date.now() + STORAGE_CATCH_UP_MS; storedTokens().access === stale && Date.now() < end; ) {
    await new Promise((resolve) => setTimeout(resolve, 20))
  }
}

export function trimBaseUrl(url: string): string {
  return url.replace(/\/+$/, '')
}

/** Loads the sign-in page afresh (a full load, so no stale state survives). */
function openSignInPage(): void {
  window.location.href = '/auth'
}

export function createApiClient(options: ClientOptions) {
  const baseUrl = trimBaseUrl(options.baseUrl)
  const onSignedOut = options.onSignedOut ?? openSignInPage
  const doFetch: typeof fetch = (input, init) => (options.fetch ?? globalThis.fetch)(input, init)
  const limitFor = options.timeLimitFor ?? timeLimitFor

  let isRefreshing = false
  let refreshPromise: Promise<boolean> | null = null

  /**
   * Makes sure the stored access token is newer than `refused` (the one a 401
   * answered): by taking the pair another window stored meanwhile, or else by
   * exchanging the refresh token for a new pair. False once signed out. Runs
   * under a lock all windows share, as each refresh token works only once.
   */
  function tryRefreshToken(refused: string | null = getAccessToken()): Promise<boolean> {
    return acrossWindows(async (waited) => {
      if (waited) await storageCatchUp(refused)
      for (let attempt = 1; ; attempt++) {
        const stored = storedTokens()
        if (!stored.refresh) break
        if (stored.access && stored.access !== refused) {
          setTokens(stored.access, stored.refresh)
          return true
        }
        // Bounded: every window's requests wait on this one, under a lock they share.
        const response = await doFetch(baseUrl + REFRESH_PATH, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ refresh_token: stored.refresh }),
          signal: AbortSignal.timeout(limitFor(REFRESH_PATH)),
        })
        if (response.ok) {
          const pair = (await response.json()) as TokenPair
          setTokens(pair.access_token, pair.refresh_token)
          return true
        }
        // Another window may have used this refresh token just before us
        // (one without Web Locks, or one whose pair reached this window's
        // storage late): its pair, once here, is worth one more turn.
        if (attempt > 1) break
        await storageCatchUp(refused)
        if (storedTokens().refresh === stored.refresh) break
      }
      signOut()
      return false
    })
  }

  // The cached profile goes with the tokens, so a signed-out page shows no one.
  function signOut(): void {
    clearTokens()
    clearCache()
  }

  /** Every 401 that arrives while a refresh runs waits for that same refresh. */
  function refreshOnce(refused: string | null): Promise<boolean> {
    if (!refreshPromise) {
      isRefreshing = true
      refreshPromise = tryRefreshToken(refused)
        .then((ok) => {
          if (!ok) onSignedOut()
          return ok
        })
        .finally(() => {
          isRefreshing = false
          refreshPromise = null
        })
    }
    return refreshPromise
  }

  // Untouched copies of authorised requests: fetch consumes the body, and
  // the repeat after a refresh must send it again.
  const originals = new Map<string, Request>()

  const auth: Middleware = {
    onRequest({ request, id }) {
      const token = getAccessToken()
      if (!token) return undefined
      request.headers.set('Authorization', BEARER + token)
      originals.set(id, request.clone())
      return request
    },
    async onResponse({ response, id }) {
      const original = originals.get(id)
      originals.delete(id)
      if (response.status !== 401 || !original) return undefined
      const refused = original.headers.get('Authorization')?.slice(BEARER.length) ?? null
      if (!(await refreshOnce(refused))) return response
      // The repeat goes around the middleware: a second 401 is final.
      const headers = new Headers(original.headers)
      headers.set('Authorization', BEARER + getAccessToken())
      return doFetch(new Request(original, { headers }))
    },
    onError({ id }) {
      originals.delete(id)
      return undefined
    },
  }

  const client = createClient<Record<string, never>>({
    baseUrl,
    fetch: (request: Request) => doFetch(request),
    querySerializer: (query) => serializeQuery(query as Record<string, unknown>),
    pathSerializer: (path, params) => serializePath(path, params),
  }) as unknown as ApiClient
  client.use(auth)
  for (const method of ['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'HEAD', 'OPTIONS', 'TRACE'] as const) {
    client[method] = withTimeLimit(client[method].bind(client), limitFor)
  }

  return {
    client,
    tryRefreshToken,
    refreshState: () => ({ isRefreshing, refreshPromise }),
  }
}

const instance = createApiClient({ baseUrl: settings.apiBaseUrl })

export const API_BASE_URL = trimBaseUrl(settings.apiBaseUrl)
export const apiClient: ApiClient = instance.client
/** The same object as `apiClient`; pages use either name. */
export const authClient: ApiClient = apiClient
export const tryRefreshToken = instance.tryRefreshToken

export { errorDetail } from './errors'
export { LONG_REQUEST_TIME_LIMIT_MS, REQUEST_TIME_LIMIT_MS, RequestTimeout, timeLimitFor } from './timeLimit'
export * from './tokens'
