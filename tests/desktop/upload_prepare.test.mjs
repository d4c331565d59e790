// Upload preparation in the real window: WAV re-encoding and WebP covers
// with WebKit's own decoder and canvas (the script Chromium runs too), the
// shell's folder and file choosers, and folders dropped from another
// application onto a drop zone.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdir, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { dropFromApplication, findWindows, launch, paths, startWindowSession, waitFor, waitForWindow, windowGeometry } from './harness.mjs'
import { startProbeServer } from '../../web/e2e/support/probeServer.mjs'
import { expectConversion } from '../../web/e2e/prepare/expectConversion.mjs'

// The chooser view's page: the drop zone, reporting its hand-overs and,
// once ready, where its two picker buttons are.
const CHOOSER_PAGE = `<!doctype html><body style="margin:0"><script type="module">
  import { mountDropZone } from './probe.js'
  const report = (value) => window.webkit.messageHandlers.report.postMessage(JSON.stringify(value))
  mountDropZone(report)
  const centre = (id) => {
    const r = document.getElementById(id).getBoundingClientRect()
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }
  }
  report({ folder: centre('probe-folder'), files: centre('probe-files') })
</script></body>`

let run, display, profile, session, probe

before(async () => {
  probe = await startProbeServer('e2e/prepare/windowProbe.ts', { pages: { 'chooser.html': CHOOSER_PAGE } })
  run = await startWindowSession()
  ;({ display, profile, session } = run)
})

after(async () => {
  await run?.stop()
  await probe?.close()
})

const xdotool = (...args) => promisify(execFile)('xdotool', args, { env: { PATH: process.env.PATH, DISPLAY: display.name } })

/** Runs `call` on the probe module in the page and hands back its result. */
function withProbe(call) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     import(arguments[0]).then((probe) => ${call}).then(done, (e) => done({ failed: String(e) }));`,
    probe.url,
  )
}

test('a 48 kHz 24-bit WAV comes back as 16-bit 44.1 kHz PCM and pictures become fitted WebP', async () => {
  const report = await withProbe('probe.runConversionProbe()')
  expectConversion(report)
})

/** A folder tree in the profile: <name>/a.wav, <name>/Sub/b.mp3, <name>/Sub/Deep/c.txt. */
async function packFolder(name) {
  const root = join(profile.tmp, name)
  await mkdir(join(root, 'Sub', 'Deep'), { recursive: true })
  await writeFile(join(root, 'a.wav'), 'RIFFa')
  await writeFile(join(root, 'Sub', 'b.mp3'), 'ID3bb')
  await writeFile(join(root, 'Sub', 'Deep', 'c.txt'), 'ccc')
  return root
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms))
const sortedPaths = (files) => files.map((f) => f.path || f.name).sort()

/** Types `path` into the open chooser titled `title` and accepts it. */
async function chooseInDialog(title, path) {
  const [dialog] = await waitFor(async () => {
    const ids = await findWindows(display, { title })
    return ids.length ? ids : null
  }, { what: `the "${title}" chooser` })
  await xdotool('windowactivate', '--sync', dialog)
  // GTK shows no state a test can wait on here: the location entry takes a
  // moment to open, and its inline completion comes after the typing.
  await xdotool('key', 'ctrl+l')
  await pause(250)
  await xdotool('type', '--delay', '5', path)
  await pause(400)
  // Drop what the entry completed inline ("/", a sub-folder's name).
  await xdotool('key', 'Delete')
  await xdotool('key', 'Return')
  await waitFor(async () => (await findWindows(display, { title })).length === 0, { what: 'the chooser closed' })
}

test("the shell's choosers: a folder gives every file below it, a file pick gives the file", async () => {
  const root = await packFolder('Picked')
  const view = launch(paths.chooserView, { display, profile, args: [`${probe.origin}/chooser.html`] })
  try {
    const id = await waitForWindow(display, { title: 'lirvat chooser view' })
    const lines = () => view.stdout().split('\n').filter(Boolean).map((line) => JSON.parse(line))
    const buttons = await waitFor(() => lines().find((l) => l.folder), { what: 'the page ready' })
    // Where the window manager finally put it.
    const client = await waitFor(async () => {
      const first = (await windowGeometry(display, id)).client
      await pause(200)
      const second = (await windowGeometry(display, id)).client
      return JSON.stringify(first) === JSON.stringify(second) && second
    }, { what: 'the chooser view in place' })
    const clickAt = (p) => xdotool('mousemove', String(client.x + p.x), String(client.y + p.y), 'click', '1')

    await clickAt(buttons.folder)
    await chooseInDialog('Выберите папку', root)
    const picked = await waitFor(() => lines().find((l) => l.source === 'folder'), { what: 'the folder handed over' })
    assert.deepEqual(sortedPaths(picked.files), ['Picked/Sub/Deep/c.txt', 'Picked/Sub/b.mp3', 'Picked/a.wav'])

    await clickAt(buttons.files)
    await chooseInDialog('Выберите файлы', join(root, 'a.wav'))
    const file = await waitFor(() => lines().find((l) => l.source === 'files'), { what: 'the file handed over' })
    assert.deepEqual(file.files, [{ name: 'a.wav', path: '', size: 5 }])
    // Both choosers were answered with Return: GTK had nothing to complain about.
    assert.doesNotMatch(view.stderr(), /Gtk-CRITICAL/)
  } finally {
    await view.stop()
  }
})

test('folders and loose files dropped from another application reach the drop zone with their paths', async () => {
  const root = await packFolder('Dropped')
  const loose = join(profile.tmp, 'loose.wav')
  await writeFile(loose, 'RIFFloose')
  await withProbe('(window.__handed = probe.mountDropZone(), true)')
  const app = (await windowGeometry(display, await waitForWindow(display))).client
  // The source beside the zone (the page's top left 480 × 320), above the app window.
  const source = await dropFromApplication(display, [root, loose], { x: app.x + 240, y: app.y + 160 }, {
    beside: { x: app.x + 600, y: app.y + 400 },
  })
  try {
    const [dropped] = await waitFor(async () => {
      const handed = await session.execute('return window.__handed')
      return handed.length ? handed : null
    }, { what: 'the dropped files handed over' })
    assert.equal(dropped.source, 'drop')
    assert.deepEqual(sortedPaths(dropped.files), ['Dropped/Sub/Deep/c.txt', 'Dropped/Sub/b.mp3', 'Dropped/a.wav', 'loose.wav'])
    // The overlay has gone: the zone's own buttons take clicks again.
    assert.equal(await session.execute(`return getComputedStyle(document.querySelector('[data-drop-target]')).display`), 'none')
  } finally {
    await source.stop()
  }
})
