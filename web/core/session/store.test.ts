import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { apiClient } from '@/core/api/client'
import { clearTokens, getAccessToken, setTokens } from '@/core/api/tokens'
import type { SampleRecord, UserRecord } from '@/core/api/types'
import { CACHE_TTL_MS, USER_CACHE_KEY, USER_CACHE_TTL_KEY, clearCache, readCache, setCache } from './profile-cache'
import { SIGN_IN_FAILED, SIGN_UP_FAILED, useSessionStore } from './store'

vi.mock('@/core/bridge', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/core/bridge')>()),
  openUrl: vi.fn(async () => undefined),
}))

const user = (over: Partial<UserRecord> = {}): UserRecord => ({
  id: 'u-1',
  email: 'a@b.c',
  username: 'alice',
  role: 'user',
  is_active: true,
  created_at: '2024-01-01T00:00:00Z',
  ...over,
})
const sample = (id: string, is_favorite: boolean) => ({ id, title: id, is_favorite }) as SampleRecord

type Reply = { status?: number; data?: unknown; error?: unknown } | 'reject'
type Handler = (init: { body?: unknown; params?: { query?: Record<string, unknown>; path?: Record<string, unknown> } }) => Reply

/** Answers client calls by "METHOD path"; records each call. */
function fakeApi(routes: Record<string, Handler | Reply>) {
  const calls: Array<{ key: string; init: Parameters<Handler>[0] }> = []
  for (const method of ['GET', 'POST', 'PATCH', 'DELETE'] as const) {
    vi.spyOn(apiClient, method).mockImplementation((async (path: string, init: Parameters<Handler>[0] = {}) => {
      const key = `${method} ${path}`
      calls.push({ key, init })
      const route = routes[key]
      const reply = typeof route === 'function' ? route(init) : (route ?? { status: 404, error: { detail: 'Not Found' } })
      if (reply === 'reject') throw new TypeError('Failed to fetch')
      const status = reply.status ?? 200
      return status < 300
        ? { data: reply.data, response: new Response(null, { status }) }
        : { error: reply.error ?? '', response: new Response(null, { status }) }
    }) as never)
  }
  return calls
}

beforeEach(() => {
  setActivePinia(createPinia())
  clearTokens()
  clearCache()
})
afterEach(() => vi.restoreAllMocks())

describe('init and the profile cache', () => {
  const now = Date.now()
  const cached = user({ username: 'cached', role: 'admin' })
  const fresh = user({ username: 'fresh', role: 'artist' })
  const cases: Array<{
    name: string
    cache?: 'valid' | 'expired' | 'corrupt'
    token?: boolean
    profile?: Reply
    username: string | null
    loggedIn: boolean
  }> = [
    { name: 'valid cache, no token', cache: 'valid', username: 'cached', loggedIn: false },
    { name: 'expired cache is ignored', cache: 'expired', username: null, loggedIn: false },
    { name: 'corrupt cache counts as absent', cache: 'corrupt', username: null, loggedIn: false },
    { name: 'token and profile reply', cache: 'valid', token: true, profile: { data: fresh }, username: 'fresh', loggedIn: true },
    { name: 'token, failing profile, valid cache', cache: 'valid', token: true, profile: { status: 500 }, username: 'cached', loggedIn: true },
    { name: 'token, unreachable service, valid cache', cache: 'valid', token: true, profile: 'reject', username: 'cached', loggedIn: true },
    { name: 'token, failing profile, no cache', token: true, profile: { status: 500 }, username: null, loggedIn: false },
  ]

  it.each(cases)('$name', async ({ cache, token, profile, username, loggedIn }) => {
    if (cache === 'valid') setCache(cached)
    if (cache === 'expired') setCache(cached, now - CACHE_TTL_MS - 1)
    if (cache === 'corrupt') {
      localStorage.setItem(USER_CACHE_KEY, '{not json')
      localStorage.setItem(USER_CACHE_TTL_KEY, String(now + 60_000))
    }
    if (token) setTokens('access', 'refresh')
    fakeApi({ 'GET /api/v1/users/me': profile ?? { status: 401 } })
    const session = useSessionStore()
    await session.init()
    expect(session.isInitialized).toBe(true)
    expect(session.user?.username ?? null).toBe(username)
    expect(session.loggedIn).toBe(loggedIn)
  })

  it('a fresh profile is cached for ten minutes', async () => {
    setTokens('access', 'refresh')
    fakeApi({ 'GET /api/v1/users/me': { data: user({ username: 'fresh' }) } })
    await useSessionStore().loadProfile()
    expect(readCache()?.username).toBe('fresh')
    expect(Number(localStorage.getItem(USER_CACHE_TTL_KEY)) - Date.now()).toBeGreaterThan(CACHE_TTL_MS - 5_000)
  })

  it('role flags follow the user and the stored token', async () => {
    setTokens('access', 'refresh')
    fakeApi({ 'GET /api/v1/users/me': { data: user({ role: 'partner' }) } })
    const session = useSessionStore()
    await session.init()
    expect([session.isArtist, session.isPartner, session.isAdmin, session.isModerator]).toEqual([true, true, false, false])
    clearTokens()
    expect([session.hasToken, session.loggedIn]).toEqual([false, false])
  })
})

describe('sign-in and sign-up', () => {
  it.each([
    ['wrong password', { status: 401, error: { detail: 'bad' } }, false, SIGN_IN_FAILED],
    ['empty reply', { status: 204 }, false, SIGN_IN_FAILED],
    ['token pair', { data: { access_token: 'A', refresh_token: 'R' } }, true, null],
  ] as const)('login: %s', async (_, reply, ok, error) => {
    const calls = fakeApi({ 'POST /api/v1/auth/signin': reply, 'GET /api/v1/users/me': { data: user() } })
    const session = useSessionStore()
    expect(await session.login('a@b.c', 'pw')).toBe(ok)
    expect(session.error).toBe(error)
    expect(session.isLoading).toBe(false)
    expect(session.loggedIn).toBe(ok)
    expect(getAccessToken()).toBe(ok ? 'A' : null)
    expect(calls[0].init.body).toEqual({ email: 'a@b.c', password: 'pw' })
  })

  it('login resets the loading flag when the service is unreachable', async () => {
    fakeApi({ 'POST /api/v1/auth/signin': 'reject' })
    const session = useSessionStore()
    await expect(session.login('a@b.c', 'pw')).rejects.toThrow()
    expect(session.isLoading).toBe(false)
  })

  it.each([
    ['without a linked account', undefined, { status: 201, data: { id: 'u' } }, true, { email: 'e', password: 'p', username: 'n' }],
    ['with a linked account', 'tg-1', { status: 201, data: { id: 'u' } }, true, { email: 'e', password: 'p', username: 'n', telegram_linked_account_id: 'tg-1' }],
    ['refused', undefined, { status: 400, error: { detail: 'exists' } }, false, { email: 'e', password: 'p', username: 'n' }],
  ] as const)('register %s', async (_, linked, reply, ok, body) => {
    const calls = fakeApi({ 'POST /api/v1/auth/signup': reply })
    const session = useSessionStore()
    expect(await session.register('e', 'p', 'n', linked)).toBe(ok)
    expect(session.error).toBe(ok ? null : SIGN_UP_FAILED)
    expect(calls[0].init.body).toEqual(body)
    expect(getAccessToken()).toBeNull()
  })
})

describe('startTelegramLinkFlow', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('opens the bot link and signs in once authorised', async () => {
    const { openUrl } = await import('@/core/bridge')
    const statuses = [{ status: 'pending' }, { status: 'linked' }, { status: 'authorized', tokens: { access_token: 'A', refresh_token: 'R' } }]
    const calls = fakeApi({
      'GET /api/v1/auth/telegram-auth-token': { data: { session_token: 'S', deep_link: 'https://t.me/bot?start=S' } },
      'GET /api/v1/auth/telegram-auth-status': () => ({ data: statuses.shift() ?? { status: 'pending' } }),
      'GET /api/v1/users/me': { data: user({ telegram_linked: true }) },
    })
    const session = useSessionStore()
    const done = session.startTelegramLinkFlow()
    await vi.advanceTimersByTimeAsync(6000)
    await expect(done).resolves.toBe(true)
    expect(openUrl).toHaveBeenCalledWith('https://t.me/bot?start=S')
    expect(calls.filter((c) => c.key.endsWith('telegram-auth-status')).map((c) => c.init.params?.query)).toEqual(
      Array(3).fill({ session_token: 'S' }),
    )
    expect([getAccessToken(), session.telegramLinked]).toEqual(['A', true])
  })

  it('gives false without a deep link or session token', async () => {
    fakeApi({ 'GET /api/v1/auth/telegram-auth-token': { data: { session_token: 'S' } } })
    await expect(useSessionStore().startTelegramLinkFlow()).resolves.toBe(false)
  })
})

describe('favourites and history', () => {
  it('toggles every copy of a sample in both lists with one request', async () => {
    const calls = fakeApi({ 'POST /api/v1/samples/{sample_id}/favorite': { status: 204 } })
    const session = useSessionStore()
    session.favorites = [sample('a', false), sample('b', false)]
    session.downloads = [sample('a', false)]
    await session.toggleFavorite('a')
    expect(calls.map((c) => [c.key, c.init.params?.path])).toEqual([
      ['POST /api/v1/samples/{sample_id}/favorite', { sample_id: 'a' }],
    ])
    expect([session.favorites[0].is_favorite, session.downloads[0].is_favorite, session.favorites[1].is_favorite]).toEqual([
      true,
      true,
      false,
    ])
  })

  it.each([
    ['unknown sample sends nothing', 'z', {}, 0, true],
    ['a failed request changes nothing', 'a', { 'DELETE /api/v1/samples/{sample_id}/favorite': { status: 500 } }, 1, true],
    ['a favourite is removed by DELETE', 'a', { 'DELETE /api/v1/samples/{sample_id}/favorite': { status: 204 } }, 1, false],
  ] as const)('%s', async (_, id, routes, requests, stillFavourite) => {
    const calls = fakeApi(routes)
    const session = useSessionStore()
    session.favorites = [sample('a', true)]
    await session.toggleFavorite(id)
    expect(calls).toHaveLength(requests)
    expect(session.favorites[0].is_favorite).toBe(stillFavourite)
  })

  it('page 2 appends, page 1 replaces', async () => {
    const pages: Record<number, SampleRecord[]> = { 1: [sample('a', true)], 2: [sample('b', true)] }
    const calls = fakeApi({
      'GET /api/v1/users/me/favorites': ({ params }) => {
        const page = Number(params?.query?.page)
        return { data: { items: pages[page], page, limit: 20, total: 2, total_pages: 1 } }
      },
    })
    const session = useSessionStore()
    await session.fetchFavorites()
    await session.fetchFavorites(2)
    expect(session.favorites.map((s) => s.id)).toEqual(['a', 'b'])
    expect([session.favoritesPage, session.favoritesTotal]).toEqual([2, 2])
    await session.fetchFavorites(1)
    expect(session.favorites.map((s) => s.id)).toEqual(['a'])
    expect(calls.map((c) => c.init.params?.query)).toEqual([
      { page: 1, limit: 20 },
      { page: 2, limit: 20 },
      { page: 1, limit: 20 },
    ])
  })

  it('logout clears tokens, user, lists and cache without asking the service', () => {
    const calls = fakeApi({})
    setTokens('A', 'R')
    setCache(user())
    const session = useSessionStore()
    session.user = user()
    session.favorites = [sample('a', true)]
    session.logout()
    expect([getAccessToken(), session.user, session.favorites, readCache(), calls.length]).toEqual([null, null, [], null, 0])
  })
})

describe('uploadAvatar', () => {
  const slot = { upload_url: 'https://store.example/put?sig=1', object_key: 'avatars/u-1/k' }
  const file = new File(['png'], 'me.png', { type: 'image/png' })

  it.each([
    ['all three moves succeed', 200, true, 2],
    ['the PUT is refused', 403, false, 1],
  ])('%s', async (_, putStatus, ok, posts) => {
    const calls = fakeApi({
      'POST /api/v1/users/me/avatar/upload-url': { data: slot },
      'POST /api/v1/users/me/avatar': { data: user({ avatar_path: 'avatars/u-1/k' }) },
    })
    const put = vi.fn(async () => new Response(null, { status: putStatus }))
    vi.stubGlobal('fetch', put)
    const session = useSessionStore()
    expect(await session.uploadAvatar(file)).toBe(ok)
    const [url, init] = put.mock.calls[0] as unknown as [string, RequestInit]
    expect([url, init.method, init.headers]).toEqual([slot.upload_url, 'PUT', { 'Content-Type': 'image/png' }])
    expect(calls).toHaveLength(posts)
    if (ok) expect(calls[1].init.body).toEqual({ object_key: 'avatars/u-1/k' })
    expect(session.user?.avatar_path ?? null).toBe(ok ? 'avatars/u-1/k' : null)
    vi.unstubAllGlobals()
  })
})
