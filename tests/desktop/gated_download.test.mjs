// Refused downloads in the real window, against the stand-in's gated pack
// "Ночной город" (its Telegram channel must be linked and subscribed): a
// row's download and the whole pack each raise one "Скачивание недоступно"
// dialog with the reason (a late refusal of the pack raises no second one),
// whose "Привязать Telegram" opens the app's own profile page; every item
// ends failed with the service's reason and no file is written; once
// subscribed, "Скачать снова" saves the refused sample through the queue
// into its pack folder, and after a whole pack's refusal the whole pack. A
// downloaded sample dragged out with the real pointer after the user left
// the channel explains the refusal too.
//
// The app talks to the API address compiled into it, so the stand-in
// listens on exactly that port here.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdir, readdir } from 'node:fs/promises'
import { join } from 'node:path'
import { promisify } from 'node:util'
import {
  clickFound,
  ESCAPE_KEY,
  exists,
  makeProfile,
  pressKey,
  signedInSession,
  startDriver,
  storedQueue,
  waitFor,
  waitForWindow,
  windowGeometry,
} from './harness.mjs'
import { callStandin, useStandinAndDisplay } from './standin_api.mjs'
import {
  COUNT_GATE_DIALOGS,
  GATE_DIALOG,
  GATE_DIALOGS_SHOWN,
  GATE_OR_PACK_BUTTON,
  GATED_PACK as PACK,
} from './pack_download.mjs'

const world = useStandinAndDisplay()
const api = (method, path, body) => callStandin(world.standin, method, path, body)

// The stand-in's reason for a refusal to a user without Telegram.
const NOT_LINKED = 'Привяжите Telegram, чтобы скачивать этот пак'

const ROW_DOWNLOAD = `return document.querySelector('[data-asset-item="' + arguments[0] + '"] [data-slot="row-download"]')`

async function run(email, password, body) {
  const profile = await makeProfile()
  const folder = join(profile.home, 'Сэмплы')
  await mkdir(folder, { recursive: true })
  const driver = await startDriver({ display: world.display, profile })
  try {
    const tokens = await api('POST', '/api/v1/auth/signin', { email, password })
    const session = await signedInSession(driver, tokens, `/sample-pack/${PACK.id}`, { downloadFolder: folder })
    await waitFor(() => session.execute(`return !!document.querySelector('[data-asset-item]')`), { what: 'the pack samples' })
    await session.execute(COUNT_GATE_DIALOGS)
    await body(session, folder)
    await session.close()
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
}

const queue = storedQueue
const settled = (session, count) =>
  waitFor(async () => {
    const items = await queue(session)
    return items.length === count && items.every((item) => item.status === 'done' || item.status === 'error')
  }, { timeoutMs: 30000, what: `${count} items ended` })
const dialogsShown = (session) => session.execute(GATE_DIALOGS_SHOWN)

async function packSamples() {
  return (await api('GET', `/api/v1/samples?pack_id=${PACK.id}&limit=50`)).items.map((sample) => sample.id)
}

test('a gated pack explains a row download and a whole-pack download once each', async () => {
  await api('POST', '/__test/reset')
  const ids = await packSamples()
  await run('user@lirvat.test', 'user-pass', async (session, folder) => {
    await clickFound(session, ROW_DOWNLOAD, ids[0])
    const shown = await waitFor(() => session.execute(GATE_DIALOG), { what: 'the gate dialog' })
    assert.deepEqual(shown, {
      title: 'Скачивание недоступно',
      text: 'Чтобы скачать этот пак, привяжите аккаунт Telegram.',
      buttons: ['Привязать Telegram'],
    })
    await settled(session, 1)
    assert.equal((await queue(session))[0].error, NOT_LINKED)
    // "Привязать Telegram" opens the window's own profile page, where Telegram is linked.
    await clickFound(session, GATE_OR_PACK_BUTTON, 'Привязать Telegram')
    await waitFor(
      () => session.execute(`return location.pathname === '/profile' && !document.querySelector('[data-testid="gate-dialog"]')`),
      { what: 'the profile page in the window' },
    )
    await session.navigate(`lirvat://localhost/sample-pack/${PACK.id}`)
    await waitFor(() => session.execute(`return !!document.querySelector('[data-asset-item]')`), { what: 'the pack again' })
    await session.execute(COUNT_GATE_DIALOGS)

    // One sample's refusal comes late, after the user closed what the pack raised.
    await api('POST', '/__test/faults', { method: 'GET', path: `/api/v1/samples/${ids[0]}/download`, delayMs: 2000, times: 1 })
    await clickFound(session, GATE_OR_PACK_BUTTON, 'Скачать весь пак')
    await waitFor(() => session.execute(GATE_DIALOG), { what: 'the whole pack explained' })
    await pressKey(session, ESCAPE_KEY)
    await settled(session, 1 + ids.length)
    await new Promise((resolve) => setTimeout(resolve, 500))
    assert.equal(await dialogsShown(session), 1)
    assert.ok((await queue(session)).every((item) => item.status === 'error' && item.error === NOT_LINKED))
    assert.deepEqual(await readdir(folder), [])
  })
})

test('"Скачать снова" after subscribing saves the refused sample through the queue', async () => {
  await api('POST', '/__test/reset')
  const [first] = await packSamples()
  await run('telegram@lirvat.test', 'telegram-pass', async (session, folder) => {
    await clickFound(session, ROW_DOWNLOAD, first)
    const shown = await waitFor(() => session.execute(GATE_DIALOG), { what: 'the gate dialog' })
    assert.deepEqual(shown.buttons, ['Открыть канал', 'Скачать снова'])
    assert.equal(shown.text, 'Подпишитесь на канал автора, чтобы скачать.')
    await settled(session, 1)

    await api('POST', '/__test/subscriptions', { email: 'telegram@lirvat.test', channel: PACK.channel })
    await clickFound(session, GATE_OR_PACK_BUTTON, 'Скачать снова')
    await waitFor(async () => (await queue(session))[0]?.status === 'done', { timeoutMs: 30000, what: 'the retried item done' })
    const [item] = await queue(session)
    assert.equal(item.sampleId, first)
    assert.ok(item.savedPath.startsWith(join(folder, PACK.title) + '/'), item.savedPath)
    assert.ok(await exists(item.savedPath))
    assert.equal(await dialogsShown(session), 1)
  })
})

test('a whole pack refused for the channel: one dialog, and after subscribing its "Скачать снова" saves all of it', async () => {
  await api('POST', '/__test/reset')
  const ids = await packSamples()
  assert.equal(ids.length, 6)
  await run('telegram@lirvat.test', 'telegram-pass', async (session, folder) => {
    await clickFound(session, GATE_OR_PACK_BUTTON, 'Скачать весь пак')
    const shown = await waitFor(() => session.execute(GATE_DIALOG), { what: 'the gate dialog' })
    assert.deepEqual(shown, {
      title: 'Скачивание недоступно',
      text: 'Подпишитесь на канал автора, чтобы скачать.',
      buttons: ['Открыть канал', 'Скачать снова'],
    })
    await settled(session, ids.length)
    assert.ok((await queue(session)).every((item) => item.status === 'error'))

    await api('POST', '/__test/subscriptions', { email: 'telegram@lirvat.test', channel: PACK.channel })
    await clickFound(session, GATE_OR_PACK_BUTTON, 'Скачать снова')
    // The rows retried in place, one a sample, every one done.
    const items = await waitFor(async () => {
      const stored = await queue(session)
      return stored.every((item) => item.status === 'done') && stored
    }, { timeoutMs: 30000, what: 'every row of the pack stored as done' })
    assert.deepEqual(items.map((item) => item.sampleId).sort(), [...ids].sort())
    assert.equal(await session.execute(`return document.querySelector('[data-slot="pack-download"]')?.textContent.trim()`), 'Загружено')
    const packFolder = join(folder, PACK.title)
    assert.deepEqual(
      (await readdir(packFolder)).sort(),
      [...items.map((item) => item.savedPath.slice(packFolder.length + 1)), 'readme.txt'].sort(),
    )
    assert.equal(await dialogsShown(session), 1)
  })
})

const xdotool = (...args) => promisify(execFile)('xdotool', args, { env: { PATH: process.env.PATH, DISPLAY: world.display.name } })

test('a drag of a downloaded sample refused by the gate says why, and "Скачать снова" queues it', async () => {
  await api('POST', '/__test/reset')
  const [first] = await packSamples()
  const subscribe = (subscribed) =>
    api('POST', '/__test/subscriptions', { email: 'telegram@lirvat.test', channel: PACK.channel, subscribed })
  await subscribe(true)
  await run('telegram@lirvat.test', 'telegram-pass', async (session) => {
    await clickFound(session, ROW_DOWNLOAD, first)
    await waitFor(async () => (await queue(session))[0]?.status === 'done', { timeoutMs: 30000, what: 'the sample downloaded' })
    await subscribe(false)

    const { client } = await windowGeometry(world.display, await waitForWindow(world.display))
    const cell = await session.execute(
      `const r = document.querySelector('[data-asset-item="' + arguments[0] + '"] [data-slot="row-duration"]').getBoundingClientRect();
       return { x: r.left + r.width / 2, y: r.top + r.height / 2 }`,
      first,
    )
    const [x, y] = [Math.round(client.x + cell.x), Math.round(client.y + cell.y)]
    await xdotool('mousemove', String(x), String(y), 'mousedown', '1')
    await xdotool('mousemove', String(x + 30), String(y + 12))
    const shown = await waitFor(() => session.execute(GATE_DIALOG), { what: 'the refused drag explained' })
    await xdotool('mouseup', '1')
    assert.equal(shown.text, 'Подпишитесь на канал автора, чтобы скачать.')

    await subscribe(true)
    await clickFound(session, GATE_OR_PACK_BUTTON, 'Скачать снова')
    await waitFor(async () => {
      const items = await queue(session)
      return items.length === 2 && items[0].status === 'done'
    }, { timeoutMs: 30000, what: 'the sample downloaded again' })
  })
})
