// The tray on the test display: a StatusNotifierItem while a watcher on the
// session bus hosts it (stand-in watcher and item reader: sni_probe.c), the
// XEmbed icon otherwise (stand-in tray: xtray.c).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdir, readFile, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import {
  exists,
  findWindows,
  launch,
  paths,
  runTool,
  settledGeometry,
  startTool,
  useDisplay,
  waitFor,
  waitForWindow,
} from './harness.mjs'

const ITEM_PATH = '/StatusNotifierItem'

let display
const profile = useDisplay({}, (started) => (display = started))
const lines = (tool, prefix) =>
  tool
    .stdout()
    .split('\n')
    .filter((line) => line.startsWith(prefix))
    .map((line) => line.split(' ').slice(1))

async function startHelper(binary, args) {
  const tool = startTool(binary, args, { display })
  await waitFor(() => tool.stdout().includes('ready\n'), { what: `${binary} to be ready: ${tool.stderr()}` })
  return tool
}

// What the app itself printed: the web process's own warnings (an absent
// accessibility bus, say) are not the tray's.
const ownStderr = (app) =>
  app
    .stderr()
    .split('\n')
    .filter((line) => line && !line.includes('(WebKitWebProcess:'))

const startWatcher = () => startHelper(paths.sniProbe, ['watcher'])

// The bus name of the n-th item registration the watcher heard.
const registration = (watcher, n = 1) =>
  waitFor(() => lines(watcher, 'registered')[n - 1]?.[1], { what: `item registration ${n}` })

const readItem = async (service) => JSON.parse(await runTool(paths.sniProbe, ['item', service], { display }))

const call = (service, path, method, ...args) =>
  runTool('gdbus', ['call', '--session', '--dest', service, '--object-path', path, '--method', method, ...args], {
    display,
  })

const menuClick = (service, item, menuId) =>
  call(service, item.Menu, 'com.canonical.dbusmenu.Event', String(menuId), 'clicked', '<int32 0>', '0')

async function minimize(id) {
  await runTool('xdotool', ['windowminimize', id], { display })
  await waitFor(async () => (await findWindows(display)).length === 0, { what: 'the window to be hidden' })
}

test('with a watcher the tray is a StatusNotifierItem whose menu and activation drive the window', async () => {
  const p = await profile()
  const watcher = await startWatcher()
  const app = launch(paths.lirvat, { display, profile: p })
  try {
    const id = await waitForWindow(display)
    const service = await registration(watcher)
    const item = await readItem(service)
    assert.equal(item.Id, 'ru.lirvat.desktop')
    assert.equal(item.Category, 'ApplicationStatus')
    assert.equal(item.Status, 'Active')
    assert.equal(item.Title, 'LIRVAT')
    assert.equal(item.ItemIsMenu, false)
    const [icon] = item.IconPixmap
    assert.ok(icon.width > 0 && icon.height > 0, JSON.stringify(icon))
    assert.equal(icon.bytes, icon.width * icon.height * 4)
    // Alpha leads each pixel: a wrong byte order would leave few or none opaque.
    assert.ok(icon.opaquePixels > 0, JSON.stringify(icon))
    assert.deepEqual(
      item.menu.map(({ label, enabled, visible }) => ({ label, enabled, visible })),
      [
        { label: 'Открыть', enabled: true, visible: true },
        { label: 'Выйти', enabled: true, visible: true },
      ],
    )
    const menuId = Object.fromEntries(item.menu.map((entry) => [entry.label, entry.id]))

    const ways = [
      { name: 'the host activating the item', bring: () => call(service, ITEM_PATH, 'org.kde.StatusNotifierItem.Activate', '0', '0') },
      { name: '"Открыть"', bring: () => menuClick(service, item, menuId['Открыть']) },
    ]
    for (const way of ways) {
      await minimize(id)
      await way.bring()
      await waitFor(async () => (await findWindows(display)).includes(id), { what: `the window back after ${way.name}` })
    }
    // A context-menu request or a scroll is not a left click: the window stays hidden.
    await minimize(id)
    await call(service, ITEM_PATH, 'org.kde.StatusNotifierItem.ContextMenu', '0', '0')
    await call(service, ITEM_PATH, 'org.kde.StatusNotifierItem.Scroll', '1', 'vertical')
    assert.deepEqual(await findWindows(display), [])
    await call(service, ITEM_PATH, 'org.kde.StatusNotifierItem.Activate', '0', '0')
    await waitFor(async () => (await findWindows(display)).includes(id), { what: 'the window back' })

    await mkdir(join(p.cacheDir, 'nested'), { recursive: true })
    await writeFile(join(p.cacheDir, 'nested', 'a.wav'), 'x')
    const { frame } = await settledGeometry(display, id)
    await menuClick(service, item, menuId['Выйти'])
    assert.deepEqual(await app.exited, { code: 0, signal: null })
    assert.deepEqual(ownStderr(app), [])
    const { x, y, width, height } = frame
    assert.equal(await readFile(p.stateFile, 'utf8'), JSON.stringify({ x, y, width, height, maximized: false }))
    assert.equal(await exists(p.cacheDir), false)
  } finally {
    await app.stop()
    await watcher.stop()
  }
})

test('without a watcher the XEmbed icon is used until one appears, and the item registers again with each new watcher', async () => {
  const p = await profile()
  const xtray = await startHelper(paths.xtray, [])
  const app = launch(paths.lirvat, { display, profile: p })
  let watcher
  try {
    const id = await waitForWindow(display)
    const [icon] = await waitFor(() => lines(xtray, 'docked')[0], { what: 'the XEmbed icon to dock' })

    watcher = await startWatcher()
    const service = await registration(watcher)
    // Hosted once: the XEmbed icon is withdrawn.
    await waitFor(() => lines(xtray, 'gone').some(([w]) => w === icon), { what: 'the XEmbed icon to go' })

    // The host goes away and comes back (a panel restart).
    await watcher.stop()
    await waitFor(() => lines(xtray, 'docked').length === 2, { what: 'the XEmbed icon to come back' })
    watcher = await startWatcher()
    assert.equal(await registration(watcher), service)

    const item = await readItem(service)
    assert.equal(item.Id, 'ru.lirvat.desktop')
    await runTool(paths.xclose, [id], { display })
    assert.deepEqual(await app.exited, { code: 0, signal: null })
    assert.deepEqual(ownStderr(app), [])
  } finally {
    await app.stop()
    await watcher?.stop()
    await xtray.stop()
  }
})

test('without a reachable session bus the XEmbed icon is used, silently', async () => {
  const cases = [
    { name: 'no session bus', bus: '' },
    { name: 'a session bus that is gone', bus: 'unix:path=/nonexistent/lirvat-bus' },
  ]
  const xtray = await startHelper(paths.xtray, [])
  try {
    for (const c of cases) {
      const p = await profile()
      const docked = lines(xtray, 'docked').length
      const app = launch(paths.lirvat, { display, profile: p, env: { DBUS_SESSION_BUS_ADDRESS: c.bus } })
      try {
        const id = await waitForWindow(display)
        await waitFor(() => lines(xtray, 'docked').length > docked, { what: `the XEmbed icon to dock with ${c.name}` })
        await runTool(paths.xclose, [id], { display })
        assert.deepEqual(await app.exited, { code: 0, signal: null }, c.name)
        assert.deepEqual(ownStderr(app), [], c.name)
      } finally {
        await app.stop()
      }
    }
  } finally {
    await xtray.stop()
  }
})
