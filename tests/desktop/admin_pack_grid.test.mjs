// The admin pack grid in the real window: 250 packs filtered to "rejected"
// (so few cards show that the grid's end stays in view), whose page 3 is
// refused once, reaches all of them without a scroll, a wheel or a key.
//
// The app talks to the API address compiled into it, so the stand-in
// listens on exactly that port here.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { clickFound, makeProfile, signedInSession, startDriver, waitFor } from './harness.mjs'
import { callStandin, useStandinAndDisplay } from './standin_api.mjs'

const world = useStandinAndDisplay()
const api = (method, path, body) => callStandin(world.standin, method, path, body)
const PACKS_API = '/api/v1/admin/sample-packs'

const STATUS_OPTION = `return [...document.querySelectorAll('[role="option"]')].find((o) => o.textContent.trim() === arguments[0]) ?? null`
const SHOWN = `return document.querySelector('[data-testid="packs-shown"]')?.textContent.trim() ?? ''`

test('a rejected-only grid whose page 3 was refused once reaches all 250 packs by itself', async () => {
  await api('POST', '/__test/reset')
  // Beside the six seeded packs (one rejected): the rejected ones are the
  // oldest added, so they come on the last pages.
  await api('POST', '/__test/catalogue/packs', { count: 4, status: 'rejected' })
  await api('POST', '/__test/catalogue/packs', { count: 240, status: 'approved' })
  await api('POST', '/__test/faults', { method: 'GET', path: PACKS_API, query: { page: '3' }, status: 503, body: { detail: 'busy' }, times: 1 })

  const profile = await makeProfile()
  const driver = await startDriver({ display: world.display, profile })
  try {
    const tokens = await api('POST', '/api/v1/auth/signin', { email: 'admin@lirvat.test', password: 'admin-pass' })
    const session = await signedInSession(driver, tokens, '/admin/packs')
    await waitFor(async () => (await session.execute(SHOWN)).startsWith('Показано 20 из 250'), { what: 'the first page' })
    await clickFound(session, `return document.querySelector('[data-testid="packs-status"]')`)
    await clickFound(session, STATUS_OPTION, 'rejected')

    // From here on nothing but waiting.
    await waitFor(async () => (await session.execute(SHOWN)) === 'Показано 250 из 250', {
      timeoutMs: 30000,
      what: 'all 250 packs loaded',
    })
    const pageThree = (await api('GET', `/__test/log?method=GET&path=${PACKS_API}`)).filter((e) => /(^|&)page=3(&|$)/.test(e.query))
    assert.deepEqual(pageThree.map((e) => e.status), [503, 200])
    assert.ok(pageThree[1].at - pageThree[0].at >= 1900, `asked again ${pageThree[1].at - pageThree[0].at} ms after the refusal`)
    const cards = await session.execute(`return document.querySelectorAll('[data-testid="packs-grid"] > *').length`)
    assert.equal(cards, 5)
    await session.close()
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})
