// What a run of searches in one page load costs the web process, taken
// apart from the listening round (bench/listening-bench.mjs): no previews,
// no other pages. Run it in a network namespace of its own (it takes the
// stand-in's configured port):
//   unshare -n bash -c 'ip link set lo up && node bench/search-memory-bench.mjs [searches=40] [mode=search|same|nav] [without=covers|waveforms|canvas]'
//   LIRVAT_TEST_BIN=/path/to/other/lirvat-test ...   # another build, or a wrapper that sets the engine's environment
// "search": a search typed on the home page, a word of eight in turn;
// "same": the same word every time; "nav": home, favourites and downloads
// by the sidebar instead. "without" keeps the rows' covers (their
// background image) or the waveforms' bars out of the page. USS is read
// after every ten searches, 20 s after the last, and 20 s after a fresh
// load of the page.
import { ELEMENT_KEY, makeProfile, signedInSession, startDisplay, startDriver, waitFor } from '../tests/desktop/harness.mjs'
import { onPage, viaSidebar, webProcessFigures } from '../tests/desktop/listening.mjs'
import { callStandin, standinOnApiPort } from '../tests/desktop/standin_api.mjs'

const options = { searches: '40', mode: 'search', without: '' }
for (const arg of process.argv.slice(2)) {
  const [name, value] = arg.split('=')
  if (!(name in options) || value === undefined) throw new Error(`unknown option ${arg}: searches=N mode=search|same|nav without=covers|waveforms|canvas`)
  options[name] = value
}
const WORDS = ['happy', 'chill', 'ночной', 'bass', 'lo-fi', 'tapes', 'techno', 'guitar']
// Setters that drop what the rows would draw, for this page load.
const WITHOUT = {
  covers: `let p = document.body.style;
    while (!Object.getOwnPropertyDescriptor(p, 'backgroundImage')) p = Object.getPrototypeOf(p);
    const { get } = Object.getOwnPropertyDescriptor(p, 'backgroundImage');
    Object.defineProperty(p, 'backgroundImage', { get, set() {}, configurable: true });`,
  waveforms: `const set = Element.prototype.setAttribute;
    Element.prototype.setAttribute = function (name, value) {
      if (!(name === 'd' && this instanceof SVGPathElement)) set.call(this, name, value);
    };`,
  canvas: `HTMLCanvasElement.prototype.getContext = () => null;`,
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const uss = async (root) => `USS ${(await webProcessFigures(root)).ussMiB.toFixed(0)} MiB`

async function search(session, word) {
  await viaSidebar(session, '/', 'home')
  const box = await waitFor(() => session.execute(`return document.querySelector('[data-page="home"] input')`), { what: 'the search box' })
  await session.command('POST', `/element/${box[ELEMENT_KEY]}/value`, { text: `${word}\uE007` })
  await onPage(session, 'search')
  await waitFor(() => session.execute(`return document.querySelectorAll('[data-asset-item] [data-slot="row-cover"]')[2] ?? null`), { what: 'three rows found' })
  await sleep(500)
}

async function otherPages(session) {
  for (const [href, page] of [['/', 'home'], ['/favourites', 'favourites'], ['/downloads', 'DownloadsPage']]) {
    await viaSidebar(session, href, page)
    await sleep(300)
  }
}

const standin = await standinOnApiPort()
const display = await startDisplay({ wm: false })
const profile = await makeProfile()
const driver = await startDriver({ display, profile })
try {
  const tokens = await callStandin(standin, 'POST', '/api/v1/auth/signin', { email: 'user@lirvat.test', password: 'user-pass' })
  const session = await signedInSession(driver, tokens, '/')
  const root = driver.process.pid
  if (options.without) await session.execute(WITHOUT[options.without])
  console.log(`${options.searches} × ${options.mode}${options.without ? `, without ${options.without}` : ''}`)
  const count = Number(options.searches)
  for (let i = 0; i < count; i++) {
    if (options.mode === 'nav') await otherPages(session)
    else await search(session, options.mode === 'same' ? WORDS[0] : WORDS[i % WORDS.length])
    if (i % 10 === 0 || i === count - 1) console.log(`after ${i + 1}: ${await uss(root)}`)
  }
  const drawn = await session.execute(`return {
    covers: [...document.querySelectorAll('[data-slot="row-cover"]')].filter((e) => getComputedStyle(e).backgroundImage !== 'none').length,
    bars: [...document.querySelectorAll('[data-slot="waveform-bars"] path')].filter((e) => e.getAttribute('d')).length,
  }`)
  console.log(`in the page at the end: ${drawn.covers} covers, ${drawn.bars} waveform paths`)
  await sleep(20000)
  console.log(`20 s later: ${await uss(root)}`)
  await session.execute('location.reload()')
  await sleep(20000)
  console.log(`20 s after a fresh load: ${await uss(root)}`)
} finally {
  await driver.stop()
  await display.stop()
  await profile.cleanup()
  await standin.close()
}
