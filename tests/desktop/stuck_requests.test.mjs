// No run of a whole pack waits for ever, in the real window against the
// stand-in: a link request the service never answers ends the row in error
// within the API client's time limit, and the engine's network process
// killed in the middle of a run, again and again, costs at most the rows it
// cut off. The queue takes three rows at a time and the next three only
// once all of them ended, so one row that never ends stops the whole run:
// these tests watch for exactly that and name the rows left waiting.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readdir, stat } from 'node:fs/promises'
import { join } from 'node:path'
import { clickFound, exists, makeProfile, signedInSession, startDriver, storedQueue, waitFor } from './harness.mjs'
import { callStandin, linkRequests, linkSampleId, useStandinAndDisplay, userTokens } from './standin_api.mjs'
import { assertFilesTrue, PACK_BUTTON, PACK_BUTTON_TEXT, PART_FILE } from './pack_download.mjs'
import { engineProcesses, NETWORK_PROCESS, newEngineProcess, sessionShowing, slowPackWindow } from './engine_process.mjs'

const world = useStandinAndDisplay()
const api = (method, path, body) => callStandin(world.standin, method, path, body)

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

/** The API client's time limit for a request, and what the check allows beyond it. */
const LINK_LIMIT_MS = 30000
const LIMIT_MARGIN_MS = 25000
const LINK_FAILED = 'Не удалось получить ссылку'
/** Longer than any step of a row may rightly stay still (a file download gives up after 60 s without a byte). */
const STILL_MS = 75000

const ended = (item) => item.status === 'done' || item.status === 'error'
/** The newest row of each sample (the stored list holds the newest first). */
const newestRows = (rows) => [...new Map(rows.toReversed().map((item) => [item.sampleId, item])).values()]

/** Files being written in the pack folder: none once a run has ended. */
async function partFiles(packFolder) {
  return (await readdir(packFolder)).filter((name) => PART_FILE.test(name))
}

/** Waits until the pack's button reads `text`. */
const buttonReads = (session, text) =>
  waitFor(async () => (await session.execute(PACK_BUTTON_TEXT)).trim() === text, { what: `the pack's button reading "${text}"` })

test('a link request the service never answers: its row ends in error within the time limit, the run goes on, and the pack again saves it', async () => {
  await api('POST', '/__test/reset')
  const profile = await makeProfile()
  const driver = await startDriver({ display: world.display, profile })
  try {
    const folder = join(profile.home, 'Samples')
    const pack = await api('POST', '/__test/catalogue/pack', { count: 30, title: 'Тихая гавань', sampleTitle: 'Прибой' })
    const packFolder = join(folder, 'Тихая гавань')
    // The run's first link request is parked for good.
    await api('POST', '/__test/faults', { method: 'GET', path: '/api/v1/samples/:id/download', hold: true, times: 1 })
    const session = await signedInSession(driver, await userTokens(world.standin), `/sample-pack/${pack.id}`, {
      downloadFolder: folder,
    })
    await clickFound(session, PACK_BUTTON)
    const [held] = await waitFor(async () => {
      const parked = await api('GET', '/__test/faults/held')
      return parked.length > 0 && parked
    }, { what: 'the first link request parked' })
    const heldId = linkSampleId(held.path)
    assert.ok(pack.sample_ids.includes(heldId), held.path)

    const heldRow = async () => (await storedQueue(session)).find((item) => item.sampleId === heldId)
    let seen
    await waitFor(
      async () => {
        seen = await heldRow()
        return seen?.status === 'error'
      },
      {
        timeoutMs: held.at + LINK_LIMIT_MS + LIMIT_MARGIN_MS - Date.now(),
        intervalMs: 250,
        what: `the parked row in error within ${(LINK_LIMIT_MS + LIMIT_MARGIN_MS) / 1000} s of its link request`,
      },
    ).catch((e) => assert.fail(`${e.message}; the row: ${JSON.stringify(seen)}`))
    assert.equal(seen.error, LINK_FAILED)

    // The run went on past it: every other sample saved, once.
    const rows = await waitFor(async () => {
      const stored = await storedQueue(session)
      return stored.length === 30 && stored.every(ended) && stored
    }, { timeoutMs: 60000, intervalMs: 250, what: 'every row of the pack ended' })
    assert.deepEqual(rows.filter((item) => item.status === 'error').map((item) => item.sampleId), [heldId])
    await assertFilesTrue(packFolder, rows.filter((item) => item.status === 'done'))
    await buttonReads(session, 'Скачать весь пак')

    // Asked again, the pack fetches only the one it lacks.
    await clickFound(session, PACK_BUTTON)
    const last = await waitFor(async () => {
      const newest = newestRows(await storedQueue(session))
      return newest.length === 30 && newest.every((item) => item.status === 'done') && newest
    }, { timeoutMs: 30000, intervalMs: 250, what: 'the parked sample saved' })
    await buttonReads(session, 'Загружено')
    await assertFilesTrue(packFolder, last)
    assert.deepEqual(await partFiles(packFolder), [])
    const asked = await linkRequests(world.standin)
    assert.deepEqual([...asked].filter(([id, n]) => id !== heldId && n !== 1), [], 'a saved sample asked for again')
    await session.close()
  } finally {
    await api('POST', '/__test/faults/release')
    await driver.stop()
    await profile.cleanup()
  }
})

/** A print of the run's rows and files: when it changes, the run moved. */
async function runState(rows, packFolder) {
  const names = (await exists(packFolder)) ? await readdir(packFolder) : []
  const parts = []
  for (const name of names.filter((n) => PART_FILE.test(n))) {
    // gone meanwhile when its download has just ended
    parts.push([name, (await stat(join(packFolder, name)).catch(() => null))?.size])
  }
  const counts = {}
  for (const item of rows) counts[item.status] = (counts[item.status] ?? 0) + 1
  return JSON.stringify([counts, names.length, parts])
}

/** Which rows wait and what the disk holds for them, for a failure's message. */
async function waitingRows(rows) {
  const lines = []
  for (const item of rows.filter((row) => row.status === 'downloading')) {
    const onDisk = item.savedPath ? ((await exists(item.savedPath)) ? 'on disk' : 'not on disk') : 'no savedPath'
    lines.push(`${item.sampleId} downloading (savedPath ${item.savedPath ?? '-'}, ${onDisk})`)
  }
  const counts = ['queued', 'done', 'error'].map((status) => `${rows.filter((row) => row.status === status).length} ${status}`)
  return [...lines, counts.join(', ')].join('; ')
}

/**
 * The list as the page holds it. The stored one goes through the network
 * process, and when that dies the page's latest writes may be lost with it,
 * so the stored list can lag behind what the page waits for.
 */
const PAGE_QUEUE = `const store = document.querySelector('#app')?.__vue_app__?.config.globalProperties.$pinia?._s.get('download');
  return store ? JSON.parse(JSON.stringify(store.queue)) : null`

/**
 * Looks at a run through `session()` (the stored list) and the pack
 * folder: `until(what, holds)` returns the stored rows once `holds(rows)`,
 * and fails, naming the rows left waiting, once nothing has moved for
 * STILL_MS.
 */
function watchRun(session, packFolder) {
  let last = null
  let movedAt = Date.now()
  return async function until(what, holds) {
    for (;;) {
      const rows = await storedQueue(await session())
      const state = await runState(rows, packFolder)
      if (state !== last) [last, movedAt] = [state, Date.now()]
      if (holds(rows)) return rows
      if (Date.now() - movedAt > STILL_MS) {
        const held = await (await session()).execute(PAGE_QUEUE).catch(() => null)
        // Saved, but no row took the answer that names them.
        const named = new Set((held ?? rows).map((item) => item.savedPath))
        const unnamed = (await readdir(packFolder)).filter(
          (name) => name !== 'readme.txt' && !PART_FILE.test(name) && !named.has(join(packFolder, name)),
        )
        assert.fail(
          `nothing moved for ${STILL_MS / 1000} s waiting for ${what}; ` +
            `the page's list: ${held ? await waitingRows(held) : 'unread'}; the stored list: ${await waitingRows(rows)}; ` +
            `files in the pack folder no row names: ${unnamed.join(', ') || 'none'}`,
        )
      }
      await sleep(250)
    }
  }
}

// Done rows at which the network process is killed: early, mid-way and late in the run.
const KILLS_AT = [45, 130, 215]

test('the network process killed three times mid-run of a 300-sample pack: each time the run goes on by itself, and the pack ends with every sample once', async (t) => {
  const run = await slowPackWindow(world)
  try {
    const { attached, pack, packPath, packFolder } = run
    let { session } = run
    // The page outlives the network process; should the driver drop its
    // session, a new one reaches the same page.
    const live = async () => {
      try {
        await session.execute('return 1')
      } catch {
        session = await sessionShowing(attached, packPath)
      }
      return session
    }
    const until = watchRun(live, packFolder)
    await clickFound(await live(), PACK_BUTTON)

    for (const [round, mark] of KILLS_AT.entries()) {
      const before = await until(`${mark} rows done`, (rows) => rows.filter((item) => item.status === 'done').length >= mark)
      const killed = await engineProcesses(attached.app, NETWORK_PROCESS)
      assert.ok(killed.length > 0, 'no network process under the app')
      for (const pid of killed) process.kill(pid, 'SIGKILL')
      await newEngineProcess(attached.app, NETWORK_PROCESS, killed)
      // The rows under way at the kill end, each saved or failed, and the run takes the next ones.
      const after = await storedQueue(await live())
      const cut = [...before, ...after].filter((item) => item.status === 'downloading').map((item) => item.sampleId)
      const killedAt = Date.now()
      await until(`the rows kill ${round + 1} cut off (${[...new Set(cut)].join(', ')}) ended`, (rows) =>
        cut.every((id) => ended(rows.find((item) => item.sampleId === id))),
      )
      const done = before.filter((item) => item.status === 'done').length
      t.diagnostic(`kill ${round + 1} at ${done} done: the rows under way ended in ${Date.now() - killedAt} ms`)
    }

    // The run ends by itself: each sample saved once, or its row failed with a word.
    const rows = await until('the run to end', (rows) => rows.length === 300 && rows.every(ended))
    const failed = rows.filter((item) => item.status === 'error')
    assert.deepEqual(failed.filter((item) => !item.error?.trim()), [], 'a row failed without a word')
    // A kill costs at most the three rows under way.
    assert.ok(
      failed.length <= 3 * KILLS_AT.length,
      `more rows failed than the kills cut off: ${failed.map((item) => `${item.sampleId}: ${item.error}`).join('; ')}`,
    )
    await assertFilesTrue(packFolder, rows.filter((item) => item.status === 'done'))
    assert.deepEqual(await partFiles(packFolder), [])

    t.diagnostic(`rows failed: ${failed.map((item) => `${item.sampleId} (${item.error})`).join(', ') || 'none'}`)
    // Asked again, the pack brings the rest.
    if (failed.length > 0) {
      await clickFound(await live(), PACK_BUTTON)
      await until('the failed rows saved', (stored) => {
        const newest = newestRows(stored)
        return newest.length === 300 && newest.every((item) => item.status === 'done')
      })
    }
    await buttonReads(await live(), 'Загружено')
    const last = newestRows(await storedQueue(await live()))
    assert.deepEqual(last.map((item) => item.sampleId).sort(), [...pack.sample_ids].sort())
    await assertFilesTrue(packFolder, last)
    assert.deepEqual(await partFiles(packFolder), [])
    const asked = await linkRequests(world.standin)
    assert.deepEqual([...asked].filter(([, n]) => n > 2), [], 'a sample asked for more than twice')
    assert.equal(attached.app.proc.exitCode, null)
  } finally {
    await run.stop()
  }
})
