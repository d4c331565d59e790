// @vitest-environment node
// The client against the real stand-in: bearer, single-flight refresh,
// repeats, one refresh at a time across windows, and the shape of the result
// pair.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeLockManager } from '@/test-support/fakeBrowser'
import {
  createApiClient,
  LONG_REQUEST_TIME_LIMIT_MS,
  REFRESH_LOCK,
  REQUEST_TIME_LIMIT_MS,
  RequestTimeout,
  STORAGE_CATCH_UP_MS,
  timeLimitFor,
} from './client'
import { ACCESS_TOKEN_KEY, clearTokens, getAccessToken, getRefreshToken, REFRESH_TOKEN_KEY, setTokens } from './tokens'
import { readCache, setCache } from '@/core/session/profile-cache'
import type { TokenPair, UserRecord } from './types'
// @ts-expect-error plain JS module without types
import { createStandin } from '../../../standin/server.mjs'

// Node has no local storage: the tokens module takes this one as it loads.
// Writing it directly is what another window does: this page's reactive
// copy does not see it.
const storage = await vi.hoisted(async () => {
  const { FakeStorage } = await import('@/test-support/fakeBrowser')
  return ((globalThis as { localStorage?: Storage }).localStorage = new FakeStorage())
})

type Standin = { url: string; close(): Promise<void> }
let standin: Standin
let locks: FakeLockManager

const control = async (method: string, path: string, body?: unknown) => {
  const r = await fetch(standin.url + path, {
    method,
    headers: body ? { 'Content-Type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
  })
  const text = await r.text()
  return text ? JSON.parse(text) : null
}
const log = (path: string, method?: string) =>
  control('GET', `/__test/log?path=${encodeURIComponent(path)}${method ? `&method=${method}` : ''}`) as Promise<
    Array<{ method: string; headers: { authorization: string | null; 'content-type': string | null }; body: string; status: number }>
  >
const signIn = async (): Promise<TokenPair> =>
  control('POST', '/api/v1/auth/signin', { email: 'user@lirvat.test', password: 'user-pass' })

beforeAll(async () => {
  standin = await createStandin({ port: 0 })
})
afterAll(() => standin.close())
beforeEach(async () => {
  await control('POST', '/__test/reset')
  clearTokens()
  locks = new FakeLockManager()
  vi.stubGlobal('navigator', { locks })
})
afterEach(() => {
  vi.unstubAllGlobals()
})

/** `fetch` stands for the page's own; another window shares storage and locks. */
function makeClient(fetch?: typeof globalThis.fetch, limitMs?: number) {
  const onSignedOut = vi.fn()
  const timeLimitFor = limitMs === undefined ? undefined : () => limitMs
  const { client } = createApiClient({ baseUrl: standin.url + '/', onSignedOut, fetch, timeLimitFor })
  return { client, onSignedOut }
}

describe('refresh on 401', () => {
  const cases = [
    {
      name: 'three parallel 401s share one refresh and repeat with the new token',
      async run() {
        const pair = await signIn()
        setTokens(pair.access_token, pair.refresh_token)
        await control('POST', '/__test/tokens/expire')
        // Keep the refresh in flight until all three 401s have arrived.
        await control('POST', '/__test/faults', { path: '/api/v1/auth/refresh', delayMs: 400, times: 1 })
        const { client, onSignedOut } = makeClient()
        const results = await Promise.all([1, 2, 3].map(() => client.GET<UserRecord>('/api/v1/users/me')))
        expect(results.map((r) => r.data?.email)).toEqual(Array(3).fill('user@lirvat.test'))
        expect(await log('/api/v1/auth/refresh')).toHaveLength(1)
        const gets = await log('/api/v1/users/me')
        const fresh = `Bearer ${getAccessToken()}`
        expect(fresh).not.toBe(`Bearer ${pair.access_token}`)
        expect(gets.filter((g) => g.status === 401)).toHaveLength(3)
        expect(gets.filter((g) => g.status === 200).map((g) => g.headers.authorization)).toEqual(Array(3).fill(fresh))
        expect(onSignedOut).not.toHaveBeenCalled()
      },
    },
    {
      name: 'a POST and a PATCH are repeated with their bodies',
      async run() {
        const pair = await signIn()
        setTokens(pair.access_token, pair.refresh_token)
        await control('POST', '/__test/tokens/expire')
        const { client } = makeClient()
        const patched = await client.PATCH<UserRecord>('/api/v1/users/me', { body: { username: 'renamed' } })
        expect(patched.data?.username).toBe('renamed')
        const patches = await log('/api/v1/users/me', 'PATCH')
        expect(patches.map((p) => [p.status, p.body])).toEqual([
          [401, '{"username":"renamed"}'],
          [200, '{"username":"renamed"}'],
        ])
        await control('POST', '/__test/tokens/expire')
        const posted = await client.POST('/api/v1/samples/{sample_id}/favorite', {
          params: { path: { sample_id: 'smp-02' } },
        })
        expect(posted.response.status).toBe(204)
      },
    },
    {
      name: 'a failed refresh clears tokens and cached profile and opens the sign-in page once',
      async run() {
        setTokens('stale-access', 'stale-refresh')
        setCache({ id: 'u-user', email: 'user@lirvat.test' } as UserRecord)
        await control('POST', '/__test/faults', { path: '/api/v1/auth/refresh', delayMs: 400, times: 1 })
        const { client, onSignedOut } = makeClient()
        const results = await Promise.all([1, 2, 3].map(() => client.GET('/api/v1/users/me')))
        expect(results.map((r) => r.response.status)).toEqual([401, 401, 401])
        expect(results[0].error).toEqual({ detail: 'Not authenticated' })
        expect(onSignedOut).toHaveBeenCalledTimes(1)
        expect([getAccessToken(), getRefreshToken(), readCache()]).toEqual([null, null, null])
        expect(await log('/api/v1/auth/refresh')).toHaveLength(1)
      },
    },
    {
      name: 'an access token without a refresh token signs out without asking the service',
      async run() {
        setTokens('stale-access', '')
        const { client, onSignedOut } = makeClient()
        const { response } = await client.GET('/api/v1/users/me')
        expect(response.status).toBe(401)
        expect(onSignedOut).toHaveBeenCalledTimes(1)
        expect(getAccessToken()).toBeNull()
        expect(await log('/api/v1/auth/refresh')).toHaveLength(0)
      },
    },
    {
      name: 'a repeat answered 401 is final',
      async run() {
        const pair = await signIn()
        setTokens(pair.access_token, pair.refresh_token)
        await control('POST', '/__test/faults', { method: 'GET', path: '/api/v1/users/me', status: 401, times: 2 })
        const { client, onSignedOut } = makeClient()
        const { error, response } = await client.GET('/api/v1/users/me')
        expect(response.status).toBe(401)
        expect(error).toEqual({ detail: 'injected 401' })
        expect(await log('/api/v1/auth/refresh')).toHaveLength(1)
        expect(await log('/api/v1/users/me')).toHaveLength(2)
        expect(onSignedOut).not.toHaveBeenCalled()
      },
    },
    {
      name: 'a guest 401 comes back as an error pair, with no refresh and no navigation',
      async run() {
        const { client, onSignedOut } = makeClient()
        const { error, response } = await client.GET('/api/v1/users/me')
        expect([response.status, error]).toEqual([401, { detail: 'Not authenticated' }])
        expect(onSignedOut).not.toHaveBeenCalled()
        expect(await log('/api/v1/auth/refresh')).toHaveLength(0)
      },
    },
  ]
  it.each(cases)('$name', ({ run }) => run())

  it('rejects every waiting call when the refresh itself cannot be reached', async () => {
    const pair = await signIn()
    setTokens(pair.access_token, pair.refresh_token)
    await control('POST', '/__test/tokens/expire')
    await control('POST', '/__test/faults', { path: '/api/v1/auth/refresh', drop: true })
    const { client, onSignedOut } = makeClient()
    const calls = [1, 2].map(() => client.GET('/api/v1/users/me'))
    for (const call of calls) await expect(call).rejects.toThrow()
    expect(onSignedOut).not.toHaveBeenCalled()
    expect(getRefreshToken()).toBe(pair.refresh_token)
  })
})

describe('refresh across windows', () => {
  const refreshLog = async () => (await log('/api/v1/auth/refresh')).map((r) => r.status)
  const waitForLogged = (path: string, status: number) =>
    vi.waitFor(async () => expect((await log(path)).map((r) => r.status)).toContain(status))
  /** Another window's write: storage has it, this page's reactive copy does not. */
  const storeAsOtherWindow = (pair: TokenPair) => {
    storage.setItem(ACCESS_TOKEN_KEY, pair.access_token)
    storage.setItem(REFRESH_TOKEN_KEY, pair.refresh_token)
  }
  /** Another window's refresh: it rotates the pair and stores the new one. */
  const otherWindowRefreshes = async (refresh: string): Promise<TokenPair> => {
    const pair: TokenPair = await control('POST', '/api/v1/auth/refresh', { refresh_token: refresh })
    storeAsOtherWindow(pair)
    return pair
  }
  const signedInExpired = async () => {
    const pair = await signIn()
    setTokens(pair.access_token, pair.refresh_token)
    await control('POST', '/__test/tokens/expire')
    return pair
  }
  const meAsks = async () => (await log('/api/v1/users/me')).map((r) => [r.status, r.headers.authorization])

  const cases = [
    ...[
      { when: 'before it lets the lock go', storeAfterMs: null },
      { when: 'a moment after it lets the lock go', storeAfterMs: STORAGE_CATCH_UP_MS / 5 },
    ].map(({ when, storeAfterMs }) => ({
      name: `a 401 met while another window refreshes waits for it and repeats with its pair, stored ${when}`,
      async run() {
        const first = await signedInExpired()
        const { client, onSignedOut } = makeClient()
        let call: Promise<{ data?: UserRecord }> | undefined
        let other: TokenPair | undefined
        await locks.request(REFRESH_LOCK, async () => {
          call = client.GET<UserRecord>('/api/v1/users/me')
          await waitForLogged('/api/v1/users/me', 401)
          other = await control('POST', '/api/v1/auth/refresh', { refresh_token: first.refresh_token })
          if (storeAfterMs === null) storeAsOtherWindow(other!)
        })
        if (storeAfterMs !== null) setTimeout(() => storeAsOtherWindow(other!), storeAfterMs)
        expect((await call!).data?.email).toBe('user@lirvat.test')
        expect(await refreshLog()).toEqual([200])
        expect(await meAsks()).toEqual([
          [401, `Bearer ${first.access_token}`],
          [200, `Bearer ${other!.access_token}`],
        ])
        expect([getAccessToken(), getRefreshToken()]).toEqual([other!.access_token, other!.refresh_token])
        expect(onSignedOut).not.toHaveBeenCalled()
      },
    })),
    {
      name: 'without Web Locks, a refresh refused because another window used the token just before takes its pair',
      async run() {
        vi.stubGlobal('navigator', {})
        const first = await signedInExpired()
        let other: TokenPair | undefined
        const { client, onSignedOut } = makeClient(async (input, init) => {
          if (String(input).endsWith('/api/v1/auth/refresh') && !other) other = await otherWindowRefreshes(first.refresh_token)
          return fetch(input, init)
        })
        expect((await client.GET<UserRecord>('/api/v1/users/me')).data?.email).toBe('user@lirvat.test')
        expect(await refreshLog()).toEqual([200, 401])
        expect((await meAsks()).at(-1)).toEqual([200, `Bearer ${other!.access_token}`])
        expect([getAccessToken(), getRefreshToken()]).toEqual([other!.access_token, other!.refresh_token])
        expect(onSignedOut).not.toHaveBeenCalled()
      },
    },
    {
      name: 'two windows that find the token expired together refresh once and both stay signed in',
      async run() {
        await signedInExpired()
        await control('POST', '/__test/faults', { path: '/api/v1/auth/refresh', delayMs: 200 })
        const windows = [makeClient(), makeClient()]
        const results = await Promise.all(windows.map(({ client }) => client.GET<UserRecord>('/api/v1/users/me')))
        expect(results.map((r) => r.data?.email)).toEqual(['user@lirvat.test', 'user@lirvat.test'])
        expect(await refreshLog()).toEqual([200])
        expect(windows.map(({ onSignedOut }) => onSignedOut.mock.calls.length)).toEqual([0, 0])
        expect(storage.getItem(REFRESH_TOKEN_KEY)).toBe(getRefreshToken())
      },
    },
    ...[
      { locks: true, what: 'under the lock' },
      { locks: false, what: 'without Web Locks' },
    ].map(({ locks: withLocks, what }) => ({
      name: `a refresh token that is really refused signs out once, ${what}, with no second attempt`,
      async run() {
        if (!withLocks) vi.stubGlobal('navigator', {})
        setTokens('stale-access', 'stale-refresh')
        setCache({ id: 'u-user', email: 'user@lirvat.test' } as UserRecord)
        const { client, onSignedOut } = makeClient()
        const results = await Promise.all([1, 2].map(() => client.GET('/api/v1/users/me')))
        expect(results.map((r) => r.response.status)).toEqual([401, 401])
        expect(onSignedOut).toHaveBeenCalledTimes(1)
        expect(await refreshLog()).toEqual([401])
        expect([storage.getItem(ACCESS_TOKEN_KEY), storage.getItem(REFRESH_TOKEN_KEY), readCache()]).toEqual([null, null, null])
      },
    })),
  ]
  it.each(cases)('$name', ({ run }) => run())
})

describe('result pair', () => {
  const replies = [
    { name: '2xx JSON gives data', fault: null, expect: { data: true, error: undefined } },
    { name: '204 gives neither', fault: { status: 204 }, expect: { data: undefined, error: undefined } },
    { name: 'a JSON error body', fault: { status: 404, body: { detail: 'нет' } }, expect: { data: undefined, error: { detail: 'нет' } } },
    { name: 'a plain-text error body', fault: { status: 502, body: 'Bad gateway' }, expect: { data: undefined, error: 'Bad gateway' } },
  ]
  it.each(replies)('$name', async ({ fault, expect: want }) => {
    if (fault) await control('POST', '/__test/faults', { path: '/api/v1/auth/telegram-auth-token', ...fault })
    const { client } = makeClient()
    const { data, error } = await client.GET('/api/v1/auth/telegram-auth-token')
    expect(data === undefined ? undefined : Boolean(data)).toEqual(want.data)
    expect(error).toEqual(want.error)
  })

  it.each([
    ['a 2xx reply that is not JSON', { status: 200, body: 'not json' }],
    ['a dropped connection', { drop: true }],
  ])('%s rejects the call', async (_, fault) => {
    await control('POST', '/__test/faults', { path: '/api/v1/auth/telegram-auth-token', ...fault })
    const { client } = makeClient()
    await expect(client.GET('/api/v1/auth/telegram-auth-token')).rejects.toThrow()
  })

  it('sends no Content-Type without a body and JSON with one', async () => {
    const { client } = makeClient()
    await client.DELETE('/api/v1/users/me/avatar')
    await client.POST('/api/v1/auth/signin', { body: { email: 'x@y.z', password: 'p' } })
    const [del] = await log('/api/v1/users/me/avatar')
    const [post] = await log('/api/v1/auth/signin')
    expect(del.headers).toMatchObject({ 'content-type': null, authorization: null })
    expect(post.headers['content-type']).toBe('application/json')
    expect(post.body).toBe('{"email":"x@y.z","password":"p"}')
  })

  it('refuses a path identifier that walks the path, before sending', async () => {
    const { client } = makeClient()
    await expect(
      client.POST('/api/v1/samples/{sample_id}/favorite', { params: { path: { sample_id: '..' } } }),
    ).rejects.toThrow(/refused/)
    expect(await log('*')).toHaveLength(0)
  })
})

describe('time limit', () => {
  const LIMIT_MS = 300
  afterEach(() => control('POST', '/__test/faults/release'))

  it.each([
    ['a request the service never answers', { path: '/api/v1/tags', hold: true }],
    ['an answer slower than the limit', { path: '/api/v1/tags', delayMs: 3000 }],
  ])('%s rejects with RequestTimeout once the limit has passed', async (_, fault) => {
    await control('POST', '/__test/faults', fault)
    const { client } = makeClient(undefined, LIMIT_MS)
    const started = Date.now()
    await expect(client.GET('/api/v1/tags')).rejects.toBeInstanceOf(RequestTimeout)
    expect(Date.now() - started).toBeGreaterThanOrEqual(LIMIT_MS - 20)
    expect(Date.now() - started).toBeLessThan(2000)
  })

  it('lets an answer within the limit through, and leaves answers read as files unbounded', async () => {
    await control('POST', '/__test/faults', { path: '/api/v1/tags', delayMs: 100, times: 1 })
    const { client } = makeClient(undefined, LIMIT_MS)
    expect((await client.GET('/api/v1/tags')).response.status).toBe(200)
    await control('POST', '/__test/faults', { path: '/api/v1/tags', delayMs: LIMIT_MS + 300, times: 1 })
    expect((await client.GET('/api/v1/tags', { parseAs: 'text' })).response.status).toBe(200)
  })

  it("keeps the caller's own cancel an abort, not a timeout", async () => {
    await control('POST', '/__test/faults', { path: '/api/v1/tags', hold: true })
    const { client } = makeClient(undefined, 5000)
    const caller = new AbortController()
    const call = client.GET('/api/v1/tags', { signal: caller.signal })
    caller.abort()
    await expect(call).rejects.toMatchObject({ name: 'AbortError' })
  })

  it('ends a call whose token refresh is never answered, and frees the refresh for the next call', async () => {
    const pair = await signIn()
    setTokens(pair.access_token, pair.refresh_token)
    await control('POST', '/__test/tokens/expire')
    await control('POST', '/__test/faults', { path: '/api/v1/auth/refresh', hold: true, times: 1 })
    const { client, onSignedOut } = makeClient(undefined, LIMIT_MS)
    await expect(client.GET<UserRecord>('/api/v1/users/me')).rejects.toThrow()
    // The held refresh was cut off by its own limit: the next call refreshes afresh.
    await vi.waitFor(async () => {
      const next = await client.GET<UserRecord>('/api/v1/users/me')
      expect(next.data?.email).toBe('user@lirvat.test')
    })
    expect(onSignedOut).not.toHaveBeenCalled()
    expect(getRefreshToken()).not.toBe(pair.refresh_token)
  })

  it.each([
    ['/api/v1/samples/{sample_id}/download', REQUEST_TIME_LIMIT_MS],
    ['/api/v1/admin/users', REQUEST_TIME_LIMIT_MS],
    ['/api/v1/me/llm/openrouter/v1/chat/completions', LONG_REQUEST_TIME_LIMIT_MS],
    ['/api/v1/admin/sample-packs/{pack_id}/tags/recalculate', LONG_REQUEST_TIME_LIMIT_MS],
  ])('%s is given %d ms', (path, limit) => {
    expect(timeLimitFor(path)).toBe(limit)
  })
})
