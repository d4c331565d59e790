// Links that ask for a new window, clicked in the real window: an app page
// opens in a window of its own, signed in, while the asking page keeps its
// state; an outside address goes to the default browser (a script recording
// it); a file the page made is saved; an address the app does not open says
// so in a message.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readdir, readFile } from 'node:fs/promises'
import { join } from 'node:path'
import { ELEMENT_KEY, findWindows, profileWithBrowser, signedInSession, startDriver, waitFor } from './harness.mjs'
import { callStandin, useStandinAndDisplay } from './standin_api.mjs'

const world = useStandinAndDisplay()
const api = (method, path, body) => callStandin(world.standin, method, path, body)

// Puts a link (or, with `script`, a button running it) asking for a new
// window on top of the page, and answers the element.
const ADD_OPENER = `const [kind, href, top] = arguments;
  const el = document.createElement(kind === 'link' ? 'a' : 'button');
  if (kind === 'link') { el.href = href; el.target = '_blank'; el.rel = 'noopener'; }
  else el.onclick = () => window.open(href, '_blank', 'noopener,noreferrer');
  el.textContent = href;
  el.style = 'position:fixed;left:420px;top:' + top + 'px;z-index:2147483647;font-size:20px;background:#fff;color:#000';
  document.body.append(el);
  return el`

test('a new window opens app pages beside the page, outside addresses in the browser, and nothing silently', async () => {
  await api('POST', '/__test/reset')
  const profile = await profileWithBrowser()
  const driver = await startDriver({ display: world.display, profile })
  try {
    const tokens = await api('POST', '/api/v1/auth/signin', { email: 'user@lirvat.test', password: 'user-pass' })
    const session = await signedInSession(driver, tokens, '/')
    const click = async (kind, href, top) => {
      const el = await session.execute(ADD_OPENER, kind, href, top)
      await session.command('POST', `/element/${el[ELEMENT_KEY]}/click`, {})
    }
    const appWindows = () => findWindows(world.display)
    // What the page holds in memory, as a wizard would, must survive.
    await session.execute(`window.__unsaved = 'wizard step 3'; return true`)
    const pageKept = async () => {
      assert.equal(await session.execute('return location.pathname'), '/')
      assert.equal(await session.execute('return window.__unsaved'), 'wizard step 3')
    }
    assert.equal((await appWindows()).length, 1)

    const [pack] = (await api('GET', '/api/v1/sample-packs')).items
    await api('DELETE', '/__test/log')
    await click('link', `/sample-pack/${pack.id}`, 120)
    await waitFor(async () => (await appWindows()).length === 2, { what: 'the pack page in a second window' })
    // The second window's page asks for the pack, signed in like the first.
    const asked = await waitFor(async () => {
      const log = await api('GET', `/__test/log?method=GET&path=/api/v1/sample-packs/${pack.id}`)
      return log.find((entry) => entry.headers.authorization === `Bearer ${tokens.access_token}`)
    }, { what: 'the pack asked for by the new window' })
    assert.equal(asked.status, 200)
    await pageKept()

    await click('button', '/legal/privacy', 170)
    await waitFor(async () => (await appWindows()).length === 3, { what: "window.open's page in a third window" })
    await pageKept()

    await click('link', 'https://example.com/pack?from=app', 220)
    await waitFor(async () => (await profile.opened()).includes('https://example.com/pack?from=app'), {
      what: 'the outside address handed to the browser',
    })
    assert.equal((await appWindows()).length, 3)
    await pageKept()

    // A file the page made, asked for in a new window, is saved instead.
    const made = await session.execute(`return URL.createObjectURL(new Blob(['g,h'], { type: 'text/csv' }))`)
    await click('button', made, 270)
    const [saved] = await waitFor(async () => {
      const files = await readdir(profile.downloads)
      return files.length ? files : null
    }, { what: 'the made file saved' })
    assert.equal(await readFile(join(profile.downloads, saved), 'utf8'), 'g,h')
    assert.equal((await appWindows()).length, 3)

    await click('link', 'ftp://example.com/pack.zip', 320)
    await waitFor(async () => (await findWindows(world.display, { title: 'Ссылка не открыта' })).length === 1, {
      what: 'the message that the link was not opened',
    })
    assert.equal((await profile.opened()).trim().split('\n').length, 1)
    await pageKept()
    await session.close()
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})
