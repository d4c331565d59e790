import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import { createPinia, setActivePinia } from 'pinia'
import { clearTokens, setTokens } from '@/core/api/tokens'
import type { UserRecord } from '@/core/api/types'
import { useSessionStore } from '@/core/session/store'
import { roleFlags } from '@/core/session/roles'
import { afterNavigation } from '@/core/router/after-navigation'
import { guardNavigation, type GuardSession } from '@/core/router/guards'
import { createAppRouter } from './router'
import { routes } from './routes'

/** Meta of a path as the router merges it (parent flags included). */
async function metaOf(path: string) {
  const router = createAppRouter({ history: createMemoryHistory(), resetPlayer: () => {} })
  return router.resolve(path).meta
}

function fakeSession(role: string | null, { loggedIn = role !== null, initialized = true } = {}) {
  const session: GuardSession = {
    isInitialized: initialized,
    loggedIn: initialized ? loggedIn : false,
    ...roleFlags(initialized ? (role ?? 'user') : 'user'),
    init: vi.fn(async () => {
      Object.assign(session, { isInitialized: true, loggedIn, ...roleFlags(role ?? 'user') })
    }),
  }
  return session
}

describe('guardNavigation', () => {
  const cases: Array<[string, boolean, string | null, true | string, { initialized?: boolean; loggedIn?: boolean }?]> = [
    // path, token stored, role of the loaded profile (null: none), expected, options
    ['/profile', false, null, 'Auth'],
    ['/profile', true, 'user', true],
    ['/auth', true, 'user', 'Home'],
    ['/auth', false, null, true],
    ['/admin/users', true, null, 'Home'], // token but no profile: not loggedIn
    ['/admin/users', true, 'admin', true],
    ['/admin/users', false, 'admin', 'Auth'],
    ['/me/packs', true, 'partner', true],
    ['/me/partnership', true, 'partner', true],
    ['/moderation', true, 'partner', 'Home'],
    ['/admin/stats', true, 'partner', 'Home'],
    ['/moderation', true, 'moderator', true],
    ['/me/packs/upload', true, 'moderator', 'Home'],
    ['/me/packs/p-1', true, 'artist', true],
    ['/me/partnership', true, 'artist', 'Home'],
    ['/moderation', true, 'admin', true],
    ['/sample/smp-01', false, null, true],
    ['/admin/worker', true, 'admin', true, { initialized: false }], // waits for init
    ['/admin/worker', true, 'user', 'Home', { initialized: false }],
  ]

  it.each(cases)('%s with token=%s role=%s → %s', async (path, token, role, expected, options = {}) => {
    const session = fakeSession(role, options)
    const result = await guardNavigation({ meta: await metaOf(path) }, { isAuthenticated: () => token, session: () => session })
    expect(result === true ? true : (result as { name: string }).name).toBe(expected)
    expect(session.init).toHaveBeenCalledTimes(options.initialized === false ? 1 : 0)
  })
})

describe('router', () => {
  beforeEach(() => {
    setActivePinia(createPinia())
    clearTokens()
    vi.restoreAllMocks()
  })

  async function navigate(path: string, role: string | null) {
    if (role) {
      setTokens('A', 'R')
      useSessionStore().user = { id: 'u', email: 'e', username: 'n', role, is_active: true, created_at: '' } as UserRecord
      useSessionStore().isInitialized = true
    }
    const resetPlayer = vi.fn()
    const router = createAppRouter({ history: createMemoryHistory(), resetPlayer })
    await router.push(path)
    return { route: router.currentRoute.value, resetPlayer, router }
  }

  // The first navigation to a page compiles it, which takes a while under a full run.
  it.each([
    ['/admin', 'admin', '/admin/upload', 'AdminUpload'],
    ['/admin?tab=1#top', 'admin', '/admin/upload?tab=1#top', 'AdminUpload'],
    ['/auth/telegram-auth-token?session=abc', null, '/auth?session=abc', 'Auth'],
    ['/me/packs/upload', 'artist', '/me/packs/upload', 'MyPackUpload'],
    ['/me/packs/upload-2', 'artist', '/me/packs/upload-2', 'MyPackDetail'],
    ['/admin/users', 'user', '/', 'Home'],
    ['/profile', null, '/auth', 'Auth'],
  ])('%s as %s shows %s', { timeout: 60_000 }, async (path, role, fullPath, name) => {
    const { route } = await navigate(path, role)
    expect([route.fullPath, route.name]).toEqual([fullPath, name])
  })

  it('a path matching nothing has no page', async () => {
    const { route } = await navigate('/no/such/page', null)
    expect(route.matched).toHaveLength(0)
  })

  // The first import of every page compiles it, which takes a while under a full run.
  it('every page route loads a component', { timeout: 60_000 }, async () => {
    const records = routes.flatMap((r) => [r, ...(r.children ?? [])]).filter((r) => r.component)
    for (const record of records) {
      const loaded = await (record.component as () => Promise<{ name?: string }>)()
      expect(loaded).toBeTruthy()
    }
  })

  it('resets the dock player after each navigation', async () => {
    const { router, resetPlayer } = await navigate('/', null)
    await router.push('/search')
    await router.push('/packs')
    await vi.waitFor(() => expect(resetPlayer).toHaveBeenCalledTimes(3))
  })
})

describe('afterNavigation goal', () => {
  it.each([
    [{ utm: 'desktop' }, 'desktop', ['desktop_visit']],
    [{ utm: 'other' }, 'desktop', []],
    [{}, 'desktop', []],
    [{ utm: '' }, '', []],
    [{ utm: ['desktop', 'x'] }, 'desktop', []],
  ])('query %j with campaign %j reports %j', (query, campaignValue, goals) => {
    const reachGoal = vi.fn()
    afterNavigation({ query }, { resetPlayer: () => {}, campaignValue, reachGoal })
    expect(reachGoal.mock.calls.map((c) => c[0])).toEqual(goals)
  })
})
