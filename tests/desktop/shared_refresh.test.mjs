// Two windows of the app, one sign-in: when both find the access token
// expired while a refresh is under way and the service's refresh tokens work
// once, only one window refreshes and both stay signed in. Real clicks, in
// two windows side by side.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { findWindows, makeProfile, openPageWindow, runTool, signedInSession, startDriver, waitFor, windowGeometry } from './harness.mjs'
import { callStandin, useStandinAndDisplay } from './standin_api.mjs'

const world = useStandinAndDisplay()
const api = (method, path, body) => callStandin(world.standin, method, path, body)
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// Pages whose opening asks the service for the user's own lists (each
// refused with an expired token), visited in turn.
const PAGES = [
  { path: '/profile', asks: ['/api/v1/users/me/downloads', '/api/v1/users/me/favorites'] },
  { path: '/favourites', asks: ['/api/v1/users/me/favorites'] },
]
// How long the refresh then takes, as with a distant service.
const REFRESH_DELAYS_MS = [200, 800, 200, 800]

/** The log once nothing new has come in for a while. */
async function settledLog() {
  let last = -1
  return waitFor(
    async () => {
      const log = await api('GET', '/__test/log?path=/api/v1/*')
      if (log.length === last) return log
      last = log.length
      await sleep(1500)
      return null
    },
    { timeoutMs: 30000, what: 'the windows to finish asking' },
  )
}

test('two busy windows that find the access token expired together both stay signed in', async () => {
  await api('POST', '/__test/reset')
  const profile = await makeProfile()
  const driver = await startDriver({ display: world.display, profile })
  const xdotool = (...args) => runTool('xdotool', args, { display: world.display })
  try {
    const tokens = await api('POST', '/api/v1/auth/signin', { email: 'user@lirvat.test', password: 'user-pass' })
    const session = await signedInSession(driver, tokens, PAGES[1].path)
    const [first] = await findWindows(world.display)
    const second = await openPageWindow(session, world.display, PAGES[1].path)
    await waitFor(async () => (await api('GET', `/__test/log?path=${PAGES[1].asks[0]}`)).length === 2, {
      what: 'the second window to ask for its page',
    })
    // Side by side, the same size, so a sidebar link sits at the same place in both.
    for (const [id, x] of [[first, 0], [second, 960]]) {
      await xdotool('windowsize', '--sync', id, '940', '1000')
      await xdotool('windowmove', '--sync', id, String(x), '0')
    }
    const clients = await waitFor(async () => {
      const both = await Promise.all([first, second].map(async (id) => (await windowGeometry(world.display, id)).client))
      return both[0].width === both[1].width && both[0].height === both[1].height && both
    }, { what: 'both windows at the same size' })
    const linkAt = async (path) => {
      const rect = await waitFor(
        () =>
          session.execute(
            `const a = document.querySelector('a[href="' + arguments[0] + '"]');
             const r = a && a.getBoundingClientRect();
             return r && r.width ? { x: r.x + r.width / 2, y: r.y + r.height / 2 } : null`,
            path,
          ),
        { what: `the sidebar link to ${path}` },
      )
      return clients.map((c) => [String(Math.round(c.x + rect.x)), String(Math.round(c.y + rect.y))])
    }

    let stored = tokens
    for (const [round, delayMs] of REFRESH_DELAYS_MS.entries()) {
      const page = PAGES[round % PAGES.length]
      const [[x1, y1], [x2, y2]] = await linkAt(page.path)
      // The first refresh is held until both windows have met the expired
      // token, then answered after the delay.
      await api('DELETE', '/__test/faults')
      await api('POST', '/__test/faults', { path: '/api/v1/auth/refresh', hold: true, delayMs, times: 1 })
      await settledLog()
      await api('DELETE', '/__test/log')
      await api('POST', '/__test/tokens/expire')
      await xdotool('mousemove', '--sync', x1, y1, 'click', '1', 'mousemove', '--sync', x2, y2, 'click', '1')
      await waitFor(
        async () => (await api('GET', `/__test/log?path=${page.asks[0]}`)).filter((e) => e.status === 401).length === 2,
        { what: `both windows refused ${page.asks[0]} with the expired token` },
      )
      await waitFor(async () => (await api('POST', '/__test/faults/release')).released === 1, {
        what: 'the refresh under way',
      })

      const log = await settledLog()
      const what = `round ${round + 1} (${page.path}, refresh in ${delayMs} ms)`
      const refreshes = log.filter((e) => e.path === '/api/v1/auth/refresh')
      assert.deepEqual(refreshes.map((e) => e.status), [200], `${what}: one refresh, not refused`)
      const expired = stored.access_token
      stored = {
        access_token: await session.execute(`return localStorage.getItem('access_token')`),
        refresh_token: await session.execute(`return localStorage.getItem('refresh_token')`),
      }
      assert.ok(stored.access_token && stored.refresh_token, `${what}: still signed in`)
      for (const path of page.asks) {
        // Both windows met the expired token, and both asked again with the new one.
        const asked = log.filter((e) => e.path === path).map((e) => `${e.status} ${e.headers.authorization}`)
        assert.deepEqual(
          asked.sort(),
          [`200 Bearer ${stored.access_token}`, `200 Bearer ${stored.access_token}`, `401 Bearer ${expired}`, `401 Bearer ${expired}`],
          `${what}: ${path} asked by both windows`,
        )
      }
      for (const e of log.filter((e) => e.path !== '/api/v1/auth/refresh')) {
        assert.ok(e.headers.authorization, `${what}: ${e.method} ${e.path} went out with a token`)
      }
      assert.equal(await session.execute('return location.pathname'), page.path, `${what}: the first window stays`)
    }
    await session.close()
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})
