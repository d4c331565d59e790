// A gated pack refused in a second window, in the real window against the
// stand-in. The first window runs the app's one download queue; its page is
// loaded again (F5) while the second window's dialog is open, so the page
// that runs the queue when "Скачать снова" is pressed is not the one that
// saw the refusal. Once the user has subscribed, that press in the second
// window saves the whole pack, each sample once, and the pack's button says
// "Загружено".
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readdir } from 'node:fs/promises'
import { join } from 'node:path'
import {
  clickFound,
  makeProfile,
  openPageWindowHandle,
  signedInSession,
  startDriver,
  storedQueue,
  waitFor,
  waitForPage,
} from './harness.mjs'
import { callStandin, useStandinAndDisplay } from './standin_api.mjs'
import {
  assertFilesTrue,
  COUNT_GATE_DIALOGS,
  GATE_DIALOG,
  GATE_DIALOGS_SHOWN,
  GATE_OR_PACK_BUTTON,
  GATED_PACK,
  PACK_BUTTON_TEXT,
} from './pack_download.mjs'

const world = useStandinAndDisplay()
const api = (method, path, body) => callStandin(world.standin, method, path, body)

// Telegram linked, the pack's channel not subscribed.
const USER = { email: 'telegram@lirvat.test', password: 'telegram-pass' }
/** The statuses of the rows the Downloads page shows. */
const SHOWN_ROWS = `return [...document.querySelectorAll('[data-testid="download-row"]')].map((row) => row.dataset.status)`

test('a pack refused in a second window, the first window loaded again: "Скачать снова" there saves the whole pack', async () => {
  await api('POST', '/__test/reset')
  const ids = (await api('GET', `/api/v1/samples?pack_id=${GATED_PACK.id}&limit=50`)).items.map((sample) => sample.id)
  assert.equal(ids.length, 6)
  const profile = await makeProfile()
  const folder = join(profile.home, 'Сэмплы')
  const driver = await startDriver({ display: world.display, profile })
  try {
    const tokens = await api('POST', '/api/v1/auth/signin', USER)
    const session = await signedInSession(driver, tokens, '/downloads', { downloadFolder: folder })
    const first = await session.command('GET', '/window')
    const second = await openPageWindowHandle(session, world.display, `/sample-pack/${GATED_PACK.id}`)
    const inWindow = (handle) => session.command('POST', '/window', { handle })

    await inWindow(second)
    await waitForPage(session)
    await waitFor(() => session.execute(`return !!document.querySelector('[data-asset-item]')`), { what: 'the pack samples' })
    await session.execute(COUNT_GATE_DIALOGS)
    await clickFound(session, GATE_OR_PACK_BUTTON, 'Скачать весь пак')
    const shown = await waitFor(() => session.execute(GATE_DIALOG), { what: 'the refusal explained in the second window' })
    assert.deepEqual(shown.buttons, ['Открыть канал', 'Скачать снова'])
    await waitFor(async () => {
      const stored = await storedQueue(session)
      return stored.length === ids.length && stored.every((item) => item.status === 'error')
    }, { timeoutMs: 30000, what: 'every row of the pack refused' })

    // F5 in the first window: a new page runs the queue from the stored list.
    await inWindow(first)
    await session.command('POST', '/refresh', {})
    await waitForPage(session)
    await waitFor(async () => {
      const rows = await session.execute(SHOWN_ROWS)
      return rows.length === ids.length && rows.every((status) => status === 'error')
    }, { what: 'the refused rows in the first window loaded again' })

    await api('POST', '/__test/subscriptions', { email: USER.email, channel: GATED_PACK.channel })
    await inWindow(second)
    assert.deepEqual(await session.execute(GATE_DIALOG), shown, 'the dialog stays open through the other window\'s load')
    await clickFound(session, GATE_OR_PACK_BUTTON, 'Скачать снова')
    // What the rows came to, also when some of them never leave their error.
    const items = await waitFor(async () => {
      const stored = await storedQueue(session)
      return stored.every((item) => item.status === 'done') && stored
    }, { timeoutMs: 30000, what: 'every row of the pack stored as done' }).catch(() => storedQueue(session))

    const packFolder = join(folder, GATED_PACK.title)
    const onDisk = (await readdir(packFolder).catch(() => [])).filter((name) => name !== 'readme.txt')
    assert.equal(
      onDisk.length,
      ids.length,
      `the pack folder holds [${onDisk.join(', ')}]; the rows: ${items.map((item) => item.status).join(', ')}`,
    )
    assert.deepEqual(items.map((item) => item.sampleId).sort(), [...ids].sort())
    await assertFilesTrue(packFolder, items)
    await waitFor(async () => (await session.execute(PACK_BUTTON_TEXT)).trim() === 'Загружено', {
      what: 'the pack button saying "Загружено"',
    })
    assert.equal(await session.execute(GATE_DIALOGS_SHOWN), 1)
    await session.close()
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})
