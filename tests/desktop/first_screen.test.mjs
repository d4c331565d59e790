// The first screen of a fresh profile in the real window, against the
// service stand-in: with no navigation the window shows the home page at the
// address "/", with its title and the latest packs; a reload keeps it.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { APP_URL, makeProfile, startDriver, waitFor, waitForPage } from './harness.mjs'
import { useStandinAndDisplay } from './standin_api.mjs'

const world = useStandinAndDisplay({ wm: false })

const HOME_SHOWN = `
  const home = document.querySelector('[data-page="home"]');
  if (!home) return null;
  return {
    heading: home.querySelector('h2')?.textContent.trim() ?? null,
    packs: [...home.querySelectorAll('[data-slot="latest-packs"] [data-slot="pack-card"]')].map((a) => a.textContent.trim()),
  };`

test('a fresh profile opens on the home page with the latest packs', async () => {
  const latest = await (await fetch(`${world.standin.url}/api/v1/sample-packs?page=1&limit=5`)).json()
  const titles = latest.items.slice(0, 5).map((p) => p.title)
  assert.ok(titles.length > 0, 'the stand-in has approved packs')

  const profile = await makeProfile()
  const driver = await startDriver({ display: world.display, profile })
  try {
    const session = await driver.newSession()
    await waitForPage(session)
    assert.equal(await session.currentUrl(), APP_URL)
    const homeShown = () =>
      waitFor(
        async () => {
          const home = await session.execute(HOME_SHOWN)
          return home?.packs.length === titles.length && home
        },
        { what: 'the home page with its latest packs' },
      )
    assert.deepEqual(await homeShown(), { heading: 'Библиотека сэмплов', packs: titles })
    assert.equal(await session.execute('return location.pathname'), '/')

    await session.execute('location.reload()')
    await waitFor(
      async () => (await session.execute('return performance.getEntriesByType("navigation")[0]?.type')) === 'reload',
      { what: 'the reload' },
    )
    await waitForPage(session)
    assert.deepEqual(await homeShown(), { heading: 'Библиотека сэмплов', packs: titles })
    assert.equal(await session.currentUrl(), APP_URL)
    await session.close()
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})
