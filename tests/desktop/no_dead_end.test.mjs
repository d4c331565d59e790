// Every page reachable by clicks in the real window, which has no address
// bar and no Back button, against the service stand-in: each role sees the
// navigation items of the areas that admit it, and each lands on its page;
// the sign-in page leads back out by its link and by Escape, to the page
// before, or home when the app opened on it.
//
// The app talks to the API address compiled into it, so the stand-in
// listens on exactly that port here.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import {
  ESCAPE_KEY,
  clickFound,
  makeProfile,
  pressKey,
  signedInSession,
  startDriver,
  waitFor,
  waitForPage,
} from './harness.mjs'
import { callStandin, useStandinAndDisplay } from './standin_api.mjs'

const world = useStandinAndDisplay()
const api = (method, path, body) => callStandin(world.standin, method, path, body)

const AREAS = {
  myPacks: { title: 'Мои паки', path: '/me/packs', page: 'my-packs' },
  partnership: { title: 'Партнёрство', path: '/me/partnership', page: 'partnership' },
  moderation: { title: 'Модерация', path: '/moderation', page: 'moderation' },
  telegram: { title: 'Telegram-сводка', path: '/admin/telegram-stats', page: 'AdminTelegramStatsPage' },
}

const NAV_TITLES = `return [...document.querySelectorAll('[data-sidebar="menu-button"]:not([data-testid="nav-user"])')]
  .map((b) => b.textContent.trim())`
const NAV_LINK = `return [...document.querySelectorAll('[data-sidebar="menu-button"]')]
  .find((b) => b.textContent.trim() === arguments[0]) ?? null`
const BY_TEXT = `return [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]) ?? null`

const path = (session) => session.execute('return location.pathname')

async function withDriver(run) {
  const profile = await makeProfile()
  const driver = await startDriver({ display: world.display, profile })
  try {
    await run(driver)
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
}

test('each role reaches the areas that admit it by clicks, and sees no other', async () => {
  await api('POST', '/__test/reset')
  const roles = {
    user: [],
    artist: [AREAS.myPacks],
    moderator: [AREAS.moderation],
    partner: [AREAS.myPacks, AREAS.partnership],
    admin: Object.values(AREAS),
  }
  await withDriver(async (driver) => {
    for (const [role, shown] of Object.entries(roles)) {
      const tokens = await api('POST', '/api/v1/auth/signin', { email: `${role}@lirvat.test`, password: `${role}-pass` })
      const session = await signedInSession(driver, tokens, '/')
      await waitFor(() => session.execute(`return !!document.querySelector('[data-testid="role-chip"]')`), { what: `${role}'s profile` })
      const titles = await session.execute(NAV_TITLES)
      for (const area of Object.values(AREAS)) {
        assert.equal(titles.includes(area.title), shown.includes(area), `${role}: ${area.title} in ${titles}`)
      }
      for (const area of shown) {
        await clickFound(session, NAV_LINK, area.title)
        await waitFor(() => session.execute('return !!document.querySelector(`[data-page="${arguments[0]}"]`)', area.page), {
          what: `${role} on ${area.path}`,
        })
        assert.equal(await path(session), area.path)
      }
      await session.close()
    }
  })
})

/** The app signed out, on its first page. */
async function guestSession(driver) {
  const session = await driver.newSession()
  await waitForPage(session)
  await session.execute(`localStorage.setItem('cookie_consent', 'true')`)
  return session
}

test('the sign-in page leads back to the page before, by its link and by Escape outside a field', async () => {
  await api('POST', '/__test/reset')
  await withDriver(async (driver) => {
    const session = await guestSession(driver)
    await clickFound(session, NAV_LINK, 'Паки')
    await waitFor(async () => (await path(session)) === '/packs', { what: 'the pack catalogue' })
    await clickFound(session, BY_TEXT, 'a, button', 'Войти')
    await waitFor(async () => (await path(session)) === '/auth', { what: 'the sign-in page' })
    await clickFound(session, BY_TEXT, '[data-testid="leave-sign-in"]', '← На главную')
    await waitFor(async () => (await path(session)) === '/packs', { what: 'back on the pack catalogue' })

    await clickFound(session, BY_TEXT, 'a, button', 'Войти')
    await waitFor(async () => (await path(session)) === '/auth', { what: 'the sign-in page again' })
    // Escape in a field being edited stays: the user may only be clearing it.
    await clickFound(session, `return document.querySelector('[data-testid="auth-form"] input[type="email"]')`)
    await pressKey(session, ESCAPE_KEY)
    await new Promise((resolve) => setTimeout(resolve, 500))
    assert.equal(await path(session), '/auth')
    await session.execute('document.activeElement.blur()')
    await pressKey(session, ESCAPE_KEY)
    await waitFor(async () => (await path(session)) === '/packs', { what: 'Escape leading back' })
    await session.close()
  })
})

test('the sign-in page the app opened on leads home, where the catalogue is open to a guest', async () => {
  await api('POST', '/__test/reset')
  await withDriver(async (driver) => {
    const session = await guestSession(driver)
    // As after a restart whose stored session had expired: a full load of the sign-in page.
    await session.navigate('lirvat://localhost/auth')
    await waitForPage(session)
    await clickFound(session, BY_TEXT, '[data-testid="leave-sign-in"]', '← На главную')
    await waitFor(async () => (await path(session)) === '/', { what: 'the home page' })
    await waitFor(() => session.execute(`return !!document.querySelector('[data-slot="sidebar-wrapper"]')`), { what: 'the shell' })
    await session.close()
  })
})
