// The real window in the rendering mode the shell picks for this machine
// (here no graphics device: painting without compositing). The home page's
// heading and latest packs reach the screen, and sample previews play: WAV,
// MP3 and FLAC files from the stand-in's object store through the web view's
// media stack (the GStreamer plugins of the set-up), as the preview player
// plays them: one audio element in streaming mode on a signed stream address.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import {
  APP_URL,
  clickFound,
  screenTiles,
  startWindowSession,
  tileColours,
  waitFor,
  waitForWindow,
  windowGeometry,
} from './harness.mjs'
import { standinOnApiPort } from './standin_api.mjs'

let standin, run, session

before(async () => {
  standin = await standinOnApiPort()
  run = await startWindowSession({ wm: false })
  session = run.session
})

after(async () => {
  await run?.stop()
  await standin?.close()
})

/** The stream address of a sample stored in this format (the administrator sees every pack). */
async function streamUrl(format) {
  const signIn = await fetch(`${standin.url}/api/v1/auth/signin`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: 'admin@lirvat.test', password: 'admin-pass' }),
  })
  const { access_token: token } = await signIn.json()
  const search = await fetch(`${standin.url}/api/v1/samples?limit=100`, { headers: { Authorization: `Bearer ${token}` } })
  const reply = await search.json()
  const sample = reply.items.find((s) => s.file_path.endsWith(`.${format}`))
  assert.ok(sample, `the stand-in offers a ${format} sample`)
  return sample.stream_url
}

// The preview player's way: the audio element starts loading when the
// pointer reaches a row, and a press plays it once its length is known. The
// web view lets a page start sound only after a user's press.
const PLACE_BUTTON = `
  const [url] = arguments;
  document.getElementById('preview-test')?.remove();
  const button = document.createElement('button');
  button.id = 'preview-test';
  button.textContent = 'play';
  button.style.cssText = 'position:fixed;left:0;top:0;z-index:99999;width:80px;height:40px';
  const audio = new Audio();
  audio.preload = 'auto';
  audio.src = url;
  audio.load();
  const fail = (what) =>
    ({ error: what + (audio.error ? ' (media error ' + audio.error.code + ' ' + audio.error.message + ')' : '') });
  const loaded = new Promise((resolve) => {
    if (audio.duration > 0) return resolve(true);
    audio.addEventListener('loadedmetadata', () => resolve(true), { once: true });
    audio.addEventListener('error', () => resolve(false), { once: true });
  });
  window.__previewResult = new Promise((resolve) => {
    const timer = setTimeout(() => resolve(fail('no playback within 15 s, position ' + audio.currentTime)), 15000);
    button.addEventListener('click', async () => {
      if (!(await loaded)) return resolve(fail('load error'));
      try {
        await audio.play();
      } catch (e) {
        return resolve(fail('play refused: ' + e));
      }
      const start = audio.currentTime;
      setTimeout(() => {
        clearTimeout(timer);
        const result = { duration: audio.duration, advanced: audio.currentTime - start, playing: !audio.paused };
        audio.pause();
        audio.removeAttribute('src');
        audio.load();
        resolve(result);
      }, 500);
    });
  });
  document.body.appendChild(button);
`

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf'

// Once the page holds the heading and decoded covers: their boxes in the page.
const HOME_BOXES = `
  const heading = document.querySelector('[data-page="home"] h2');
  const cover = document.querySelector('[data-slot="latest-packs"] [data-slot="pack-card"] img');
  if (!heading || !cover || !cover.complete || cover.naturalWidth === 0) return null;
  const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height } };
  return { heading: box(heading), cover: box(cover) };
`

const light = ([r, g, b]) => (r + g + b) / 3 > 150
// The stand-in's covers are strongly coloured; the page around them is grey.
const coloured = ([r, g, b]) => Math.max(r, g, b) - Math.min(r, g, b) > 40

/** Waits until the screen's tiles under the page's boxes pass `drawn` (the tile colours of each box, by name). */
async function untilOnScreen(boxes, drawn, what) {
  const { client } = await windowGeometry(run.display, await waitForWindow(run.display))
  const onScreen = (b) => ({ x: client.x + b.x, y: client.y + b.y, width: b.width, height: b.height })
  await waitFor(
    async () => {
      const { width, tile, frames } = await screenTiles(run.display)
      const colours = Object.fromEntries(
        Object.entries(boxes).map(([name, box]) => [name, tileColours(frames[0], width, tile, onScreen(box))]),
      )
      return drawn(colours)
    },
    { what },
  )
}

test('the home page reaches the screen: its heading and the covers of the latest packs', async () => {
  await session.navigate(APP_URL)
  const boxes = await waitFor(() => session.execute(HOME_BOXES), { what: 'the home page with its covers' })
  await untilOnScreen(
    boxes,
    ({ heading, cover }) => heading.some(light) && cover.filter(coloured).length > cover.length / 2,
    'the heading and a cover on the screen',
  )
})

async function clickPlay(url) {
  await session.execute(PLACE_BUTTON, url)
  const found = await session.command('POST', '/element', { using: 'css selector', value: '#preview-test' })
  await session.command('POST', `/element/${found[ELEMENT_KEY]}/click`, {})
  return session.executeAsync('const done = arguments[0]; window.__previewResult.then(done);')
}

for (const format of ['wav', 'mp3', 'flac']) {
  test(`a ${format.toUpperCase()} preview plays in the window`, async () => {
    const result = await clickPlay(await streamUrl(format))
    assert.equal(result.error, undefined, result.error)
    assert.ok(result.duration > 1 && result.duration < 3, `length ${result.duration} s`)
    assert.ok(result.advanced > 0.1, `position moved ${result.advanced} s`)
    assert.equal(result.playing, true)
  })
}

// The boxes of the first row's waveform and of the dock player, once drawn in the page.
const LIST_BOXES = `
  const wave = document.querySelector('[data-asset-item] [data-slot="waveform"]');
  const dock = document.querySelector('[data-slot="dock-player"]');
  const audio = document.querySelector('audio[data-preview-audio]');
  if (!wave || !dock || !audio || audio.paused || audio.currentTime < 0.2) return null;
  const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height } };
  return { wave: box(wave), dock: box(dock) };
`

// A press on a row plays its preview.
const FIRST_ROW_COVER = `return document.querySelector('[data-asset-item] [data-slot="row-cover"]')`

// Drawn means more than one colour: an empty canvas or bar is one flat colour.
const shades = (colours) => new Set(colours.map(([r, g, b]) => `${r >> 4},${g >> 4},${b >> 4}`)).size

test("a row's waveform and the dock player reach the screen while the row's preview plays", async () => {
  await session.navigate(`${APP_URL}sample-pack/pack-1`)
  await clickFound(session, FIRST_ROW_COVER)
  const boxes = await waitFor(() => session.execute(LIST_BOXES), { what: 'a playing preview with its waveform and player' })
  await untilOnScreen(boxes, ({ wave, dock }) => shades(wave) > 2 && shades(dock) > 2, 'the waveform and the player drawn on the screen')
  await session.execute(`document.querySelector('audio[data-preview-audio]')?.pause()`)
})
