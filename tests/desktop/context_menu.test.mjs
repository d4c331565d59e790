// The web view's right-click menu as the window shows it (the shell's view,
// read item by item as GTK maps the menu): editing and copying entries only,
// no Back, Forward, Stop, Reload, new windows, downloads or inspector; no
// menu at all where none of them applies. Copy Link Location on a link to
// one of the app's pages copies its public address, as "Поделиться" does.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { promisify } from 'node:util'
import { launch, paths, settledGeometry, useDisplay, waitFor, waitForWindow } from './harness.mjs'
import { settings } from './standin_api.mjs'

let display
const profile = useDisplay({}, (started) => (display = started))

const PAGE = `<!doctype html><body style="margin:0;font:30px sans-serif">
  <input value="a field" style="position:fixed;left:0;top:0;width:300px;height:60px">
  <a href="https://example.com/pack" style="position:fixed;left:0;top:100px">a link</a>
  <p style="position:fixed;left:0;top:200px;margin:0">words to select</p>
  <a href="lirvat://localhost/sample-pack/7?from=menu" style="position:fixed;left:0;top:300px">an app link</a>
  <script>const report = (m) => window.webkit.messageHandlers.report.postMessage(JSON.stringify(m))
  document.querySelector('input').oninput = (e) => report({ field: e.target.value })
  report({ ready: true })</script></body>`

test('the menu offers editing in a field, Copy on a selection, Copy Link Location on a link, nothing elsewhere', async () => {
  const view = launch(paths.chooserView, {
    display,
    profile: await profile(),
    args: [`data:text/html;charset=utf-8,${encodeURIComponent(PAGE)}`],
  })
  const xdotool = (...args) => promisify(execFile)('xdotool', args, { env: { PATH: process.env.PATH, DISPLAY: display.name } })
  try {
    const id = await waitForWindow(display, { title: 'lirvat chooser view' })
    const lines = () => view.stdout().split('\n').filter(Boolean).map((line) => JSON.parse(line))
    await waitFor(() => lines().some((l) => l.ready), { what: 'the page ready' })
    const client = await settledGeometry(display, id).then((g) => g.client)
    const at = (x, y) => [String(client.x + x), String(client.y + y)]
    const menus = () => lines().filter((l) => l.menu).map((l) => l.menu)

    /** Right-clicks at (x, y) and answers the next menu shown, closed again. */
    async function menuAt(x, y) {
      const seen = menus().length
      await xdotool('mousemove', ...at(x, y), 'click', '3')
      const menu = await waitFor(() => menus()[seen], { what: `a menu at ${x}, ${y}` })
      await xdotool('key', 'Escape')
      return menu
    }

    // A blank spot opens nothing: the field's menu is the next one shown.
    await xdotool('mousemove', ...at(600, 330), 'click', '3')
    await xdotool('key', 'Escape')
    assert.deepEqual(await menuAt(100, 30), ['Cut', 'Copy', 'Paste', '-', 'Select All'])
    assert.deepEqual(await menuAt(40, 120), ['Copy Link Location'])
    await xdotool('mousemove', ...at(40, 220), 'click', '--repeat', '2', '1')
    assert.deepEqual(await menuAt(40, 220), ['Copy'])
    assert.equal(menus().length, 3)

    /** Copy Link Location on the link at (x, y), pasted over the field's text. */
    async function copiedLinkAt(x, y) {
      const seen = menus().length
      await xdotool('mousemove', ...at(x, y), 'click', '3')
      assert.deepEqual(await waitFor(() => menus()[seen], { what: `a menu at ${x}, ${y}` }), ['Copy Link Location'])
      await xdotool('key', 'Down', 'Return')
      const pasted = lines().filter((l) => 'field' in l).length
      await xdotool('mousemove', ...at(100, 30), 'click', '1', 'key', 'ctrl+a', 'ctrl+v')
      return (await waitFor(() => lines().filter((l) => 'field' in l)[pasted], { what: 'the link pasted' })).field
    }
    assert.equal(await copiedLinkAt(40, 120), 'https://example.com/pack')
    assert.equal(await copiedLinkAt(40, 320), `${settings.siteUrl}/sample-pack/7?from=menu`)
  } finally {
    await view.stop()
  }
})
