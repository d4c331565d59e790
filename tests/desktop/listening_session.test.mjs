// A listening session in the real window, signed in as a listener, by
// clicks: rounds of home, a search and three previews, the pack catalogue, a
// pack and a preview there, a favourite, favourites, downloads and a legal
// page from the sidebar's footer. What the session leaves in the web process
// must not grow with it: after a collection and a moment of idle, its threads
// and open files come back to where they were after the first rounds, with
// no sound device (a sound server that is not there, and none started on
// demand). A footer link clicked while a preview plays opens its legal page
// in the same page load (a fresh load would start the page again and leave
// the preview's media session in the engine) and stops the preview. Then a
// single click on each card of the pack catalogue opens its pack.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { makeProfile, signedInSession, startDisplay, startDriver } from './harness.mjs'
import {
  clickEveryPackCard,
  listeningRound,
  onPage,
  openFooterLink,
  openPackCard,
  playRow,
  viaSidebar,
  webProcessFigures,
} from './listening.mjs'
import { callStandin, standinOnApiPort } from './standin_api.mjs'

const WARM_ROUNDS = 2
const MEASURED_ROUNDS = 6
// Each page kept after a fresh load holds a thread and an open file, and
// each media session kept holds connections: both kept, as a round of the
// old build did, the files pass this by far. On a loaded machine the engine
// may not yet have let go of a few left pages, so the margins leave room.
const MARGIN = { threads: 10, files: 12 }

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

let standin, display, profile, driver, session

before(async () => {
  standin = await standinOnApiPort()
  display = await startDisplay({ wm: false })
  profile = await makeProfile()
  driver = await startDriver({ display, profile, env: { PULSE_SERVER: `unix:${profile.runtimeDir}/no-sound-server` } })
  const tokens = await callStandin(standin, 'POST', '/api/v1/auth/signin', { email: 'user@lirvat.test', password: 'user-pass' })
  session = await signedInSession(driver, tokens, '/')
})

after(async () => {
  await driver?.stop()
  await display?.stop()
  await profile?.cleanup()
  await standin?.close()
})

/** The web process's figures once what the engine may collect is gone. */
async function settled() {
  // Garbage enough for the engine to collect, so left pages and released
  // media count only when something still holds them.
  // Twice, as a loaded machine may leave the first pass half done.
  for (let pass = 0; pass < 2; pass++) {
    for (let i = 0; i < 4; i++)
      await session.execute('let n = 0; for (let i = 0; i < 30; i++) n += new Array(1e6).fill(i).length; return n')
    await sleep(4000)
  }
  return webProcessFigures(driver.process.pid)
}

test('rounds of previews and pages leave no threads or open files behind in the web process', async (t) => {
  let round = 0
  let previews = 0
  const unended = []
  const playRound = async () => {
    const result = await listeningRound(session, round++)
    previews += result.previews
    if (result.unended) {
      unended.push(result.unended)
      t.diagnostic(`round ${round}: ${result.unended}`)
    }
  }
  while (round < WARM_ROUNDS) await playRound()
  const start = await settled()
  while (round < WARM_ROUNDS + MEASURED_ROUNDS) await playRound()
  const end = await settled()
  // The next preview cuts short one that did not end, so the figures hold
  // either way; the engine's rare stall (see playRow) is let pass once.
  assert.ok(unended.length <= 1, `previews that did not end: ${unended.join('\n')}`)
  const report = `after ${previews} previews: ${JSON.stringify(end)}; after ${WARM_ROUNDS * 4}: ${JSON.stringify(start)}`
  assert.equal(end.pid, start.pid, 'one web process all along')
  assert.ok(end.threads <= start.threads + MARGIN.threads, `threads ${report}`)
  assert.ok(end.files <= start.files + MARGIN.files, `open files ${report}`)
})

test('a footer link clicked while a preview plays opens its legal page in the same page load and stops the preview', async () => {
  const titles = [
    ['/legal/terms', 'Пользовательское соглашение'],
    ['/legal/privacy', 'Политика конфиденциальности'],
    ['/legal/disclaimer', 'Отказ от ответственности'],
    ['/legal/copyright', 'Авторские права'],
  ]
  for (const [index, [href, title]] of titles.entries()) {
    await viaSidebar(session, '/packs', 'packs')
    await openPackCard(session, index % 3)
    await onPage(session, 'sample-pack')
    await playRow(session, index % 3)
    await session.execute('window.__sameLoad = arguments[0]', href)
    await openFooterLink(session, href)
    const after = await session.execute(`return {
      path: location.pathname,
      sameLoad: window.__sameLoad ?? null,
      title: document.querySelector('[data-testid="page-title"]')?.textContent.trim(),
      playing: [...document.querySelectorAll('audio')].filter((a) => !a.paused).length,
    }`)
    assert.deepEqual(after, { path: href, sameLoad: href, title, playing: 0 }, href)
  }
})

test('a single click on each card of the pack catalogue opens its pack', async () => {
  // Two rows of cards, with and without covers.
  await callStandin(standin, 'POST', '/__test/catalogue/packs', { count: 9 })
  assert.deepEqual(await clickEveryPackCard(session), [], 'cards whose first click did not open the pack')
})
