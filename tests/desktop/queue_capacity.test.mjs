// The queue keeps what it shows, in the real window against the stand-in:
// packs of 1,000 samples with 100-character Cyrillic titles are queued one
// after another while the service holds every download link, so no row
// finishes. The stored list never drops an unfinished row, so a pack it
// could not keep beside them is refused whole and the window says which;
// after the window is closed and the app started again, exactly the rows
// to do that the Downloads page showed are back, and none of the refused
// pack.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import {
  clickFound,
  closeWindow,
  makeProfile,
  processTree,
  signedInSession,
  startDriver,
  storedQueue,
  waitFor,
  waitForPage,
  waitForWindow,
} from './harness.mjs'
import { callStandin, useStandinAndDisplay, userTokens } from './standin_api.mjs'
import { PACK_BUTTON } from './pack_download.mjs'

const world = useStandinAndDisplay()
const api = (method, path, body) => callStandin(world.standin, method, path, body)

const PACKS = 6
const PACK_SIZE = 1000
/** The whole-pack button's label and the queue-full dialog, when one is open. */
const OUTCOME = `const d = document.querySelector('[data-testid="queue-full-dialog"]');
  return {
    label: document.querySelector('[data-slot="pack-download"]')?.textContent.trim() ?? '',
    dialog: d && {
      title: d.querySelector('[data-slot="dialog-title"]')?.textContent.trim(),
      what: d.querySelector('[data-testid="queue-full-what"]')?.textContent.trim(),
      buttons: [...d.querySelectorAll('[data-slot="dialog-footer"] button')].map((b) => b.textContent.trim()),
    },
  }`
const DIALOG_BUTTON = `return [...document.querySelectorAll('[data-testid="queue-full-dialog"] button')]
  .find((b) => b.textContent.trim() === arguments[0]) ?? null`
/** What the Downloads page shows: the count of rows to do, and the packs' group titles in view. */
const DOWNLOADS_PAGE = `if (location.pathname !== '/downloads' || document.querySelector('[data-testid="queue-full-dialog"]')) return null;
  const groups = [...document.querySelectorAll('[data-testid="download-group"]')].map((g) => g.textContent.trim());
  const count = document.querySelector('[data-tab="active"] [data-testid="tab-count"]')?.textContent.trim();
  return count && groups.length ? { active: Number(count), groups } : null`

/** A text of exactly `length` characters: `text` repeated and cut. */
const sized = (text, length) => text.repeat(Math.ceil(length / text.length)).slice(0, length)

test('a pack the stored list could not keep beside the unfinished rows is refused whole; a restart brings back exactly the rows to do', async (t) => {
  await api('POST', '/__test/reset')
  const packs = []
  for (let p = 1; p <= PACKS; p++) {
    const title = sized(`Том ${p}. Ночной город: звуки пустых улиц, дождя и далёких поездов, записанные на плёнку; `, 100)
    // Sample titles come out at 100 characters with their number.
    const sampleTitle = sized(`Атмосферная петля с виниловым треском, том ${p}, дубль; `, 100 - 1 - String(PACK_SIZE).length)
    packs.push({ title, ...(await api('POST', '/__test/catalogue/pack', { count: PACK_SIZE, title, sampleTitle })) })
  }
  // Every link is held: the rows stay queued (three of them downloading) until the end.
  await api('POST', '/__test/faults', { method: 'GET', path: '/api/v1/samples/:id/download', hold: true })
  const profile = await makeProfile()
  const driver = await startDriver({ display: world.display, profile })
  try {
    const folder = join(profile.home, 'Samples')
    const session = await signedInSession(driver, await userTokens(world.standin), `/sample-pack/${packs[0].id}`, { downloadFolder: folder })
    const queued = []
    let refused = null
    for (const [n, pack] of packs.entries()) {
      if (n > 0) {
        await session.navigate(`lirvat://localhost/sample-pack/${pack.id}`)
        await waitForPage(session)
      }
      await clickFound(session, PACK_BUTTON)
      const outcome = await waitFor(
        async () => {
          const now = await session.execute(OUTCOME)
          return (now.dialog || ['В очереди', 'Загрузка...'].includes(now.label)) && now
        },
        { timeoutMs: 30000, what: `pack ${n + 1} queued or refused` },
      )
      if (!outcome.dialog) {
        queued.push(pack)
        continue
      }
      refused = pack
      assert.deepEqual(outcome.dialog, {
        title: 'Не поставлено в очередь',
        what: `Сэмплы пака «${pack.title}» (${PACK_SIZE})`,
        buttons: ['Открыть загрузки', 'Закрыть'],
      })
      // Nothing of it is queued: its button still offers the whole pack.
      assert.equal(outcome.label, 'Скачать весь пак')
      break
    }
    assert.ok(refused, `all ${PACKS} packs queued`)
    t.diagnostic(`${queued.length} packs queued before the refusal`)
    // The budget holds several packs of such rows before it refuses one.
    assert.ok(queued.length >= 3, `${queued.length} packs queued before the refusal`)

    // "Открыть загрузки" leads to the Downloads page: the queued packs' rows to do, the newest pack on top.
    await clickFound(session, DIALOG_BUTTON, 'Открыть загрузки')
    const shown = await waitFor(() => session.execute(DOWNLOADS_PAGE), { what: 'the Downloads page' })
    assert.equal(shown.active, queued.length * PACK_SIZE)
    assert.equal(shown.groups[0], queued.at(-1).title)
    assert.ok(!shown.groups.includes(refused.title), shown.groups.join('\n'))

    // A real close of the window, as the user ends the app.
    await closeWindow(world.display, await waitForWindow(world.display))
    await waitFor(async () => !(await processTree(driver.process.pid)).some((p) => p.name === 'lirvat-test'), {
      what: 'the app gone',
    })
    await session.close()

    const again = await driver.newSession()
    await waitForPage(again)
    await again.navigate('lirvat://localhost/downloads')
    await waitForPage(again)
    const back = await waitFor(() => again.execute(DOWNLOADS_PAGE), { what: 'the Downloads page after the restart' })
    assert.equal(back.active, shown.active)
    const stored = await storedQueue(again)
    await again.close()
    assert.equal(stored.filter((item) => item.status === 'queued' || item.status === 'downloading').length, shown.active)
    assert.deepEqual(stored.filter((item) => item.packId === refused.id), [])
    const perPack = new Map(queued.map((pack) => [pack.id, 0]))
    for (const item of stored) perPack.set(item.packId, perPack.get(item.packId) + 1)
    assert.deepEqual([...perPack.values()], queued.map(() => PACK_SIZE))
  } finally {
    // Held links let go, so neither the app nor the stand-in waits on them.
    await api('DELETE', '/__test/faults')
    await api('POST', '/__test/faults/release')
    await driver.stop()
    await profile.cleanup()
  }
})
