// The client core in Chromium against the stand-in: staying signed in over
// a reload, token refresh with real CORS, role guards and the analytics
// counter that the desktop shell never gets.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { standin, USERS, useAppBrowser } from '../support/harness'

const openPage = useAppBrowser()

const pathOf = (page: Page) => new URL(page.url()).pathname
const storedToken = (page: Page) => page.evaluate(() => localStorage.getItem('access_token'))

describe('signed in', () => {
  it('stays signed in over a reload, refreshing an expired token', async () => {
    const tokens = await standin.signIn(USERS.user)
    const { page } = await openPage('/profile', { tokens })
    await page.waitForLoadState('networkidle')
    expect(pathOf(page)).toBe('/profile')

    await standin.expireTokens()
    // The profile page asks for its lists beside the profile: the refresh
    // answers late, so every 401 meets it in flight (a 401 after it ended
    // would rightly refresh again on its own turn).
    await standin.fault({ method: 'POST', path: '/api/v1/auth/refresh', delayMs: 1500, times: 1 })
    await page.reload()
    await page.waitForLoadState('networkidle')
    expect(pathOf(page)).toBe('/profile')
    const fresh = await storedToken(page)
    expect(fresh).not.toBe(tokens.access_token)
    const profileRequests = await standin.log({ method: 'GET', path: '/api/v1/users/me' })
    expect(profileRequests.at(-1)).toMatchObject({ status: 200, headers: { authorization: `Bearer ${fresh}` } })
    expect(await standin.log({ path: '/api/v1/auth/refresh' })).toHaveLength(1)
  })

  it('a refused refresh signs out and loads the sign-in page', async () => {
    const { page } = await openPage('/profile', {
      tokens: { access_token: 'stale', refresh_token: 'stale' },
    })
    await page.waitForURL((url) => url.pathname === '/auth')
    expect(await storedToken(page)).toBeNull()
  })
})

describe('role guards', () => {
  it.each([
    ['user', '/admin/users', '/'],
    ['user', '/admin/samples', '/'],
    ['user', '/moderation', '/'],
    ['partner', '/me/partnership', '/me/partnership'],
    ['partner', '/admin', '/'],
    ['admin', '/admin', '/admin/upload'],
  ] as const)('%s opening %s lands on %s', async (who, path, landing) => {
    const tokens = await standin.signIn(USERS[who])
    const { page } = await openPage(path, { tokens })
    await page.waitForURL((url) => url.pathname === landing)
    await page.waitForLoadState('networkidle')
    expect(pathOf(page)).toBe(landing)
  })

  it('signed out, an account page leads to sign-in', async () => {
    const { page } = await openPage('/favourites')
    await page.waitForURL((url) => url.pathname === '/auth')
  })
})

describe('analytics counter', () => {
  it.each([
    { where: 'a browser', initScript: undefined, kind: 'function' },
    { where: 'the desktop shell', initScript: 'window.__DESKTOP_IPC__ = { invoke: () => Promise.resolve(null) }', kind: 'undefined' },
  ])('in $where the counter call is $kind', async ({ initScript, kind }) => {
    const { page } = await openPage('/', { initScript })
    expect(await page.evaluate(() => typeof (window as unknown as Record<string, unknown>).lirvatCounter)).toBe(kind)
  })
})
