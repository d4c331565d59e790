// Sample previews in the real window: WAV, MP3 and FLAC files from the
// stand-in's object store play through the web view's media stack (the
// GStreamer plugins of the set-up), as the preview player plays them: one
// audio element in streaming mode on a signed stream address.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { startWindowSession } from './harness.mjs'
import { createStandin } from '../../standin/server.mjs'

let standin, run, session

before(async () => {
  standin = await createStandin({ port: 0 })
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
