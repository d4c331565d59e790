// One download queue for the whole app, in the real window against the
// stand-in: two windows downloading packs whose samples' names come out
// alike, the first window closed mid-run and the app started again; a fresh
// load and a Back in the middle of a pack with slowed files; and a history
// of 5 packs of 1,000 samples with long Cyrillic names across a restart.
// Each ends with every sample saved once, under its own name, with its own
// tags, and with a stored list that tells the truth.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readdir } from 'node:fs/promises'
import { join } from 'node:path'
import {
  ELEMENT_KEY,
  clickFound,
  closeWindow,
  findWindows,
  makeProfile,
  processTree,
  signedInSession,
  startDriver,
  waitFor,
  waitForPage,
} from './harness.mjs'
import { readTags } from './download_tags.mjs'
import { callStandin, useStandinAndDisplay } from './standin_api.mjs'

const world = useStandinAndDisplay()
const api = (method, path, body) => callStandin(world.standin, method, path, body)

const LINK_PATH = /^\/api\/v1\/samples\/([^/]+)\/download$/
const PART_FILE = /^\.lirvat-[0-9a-f]{16}\.part$/
const PACK_BUTTON = `return document.querySelector('[data-slot="pack-download"]:not([disabled])')`

const storedQueue = async (session) =>
  JSON.parse((await session.execute(`return localStorage.getItem('lirvat_download_queue')`)) ?? '[]')

const signIn = () => api('POST', '/api/v1/auth/signin', { email: 'user@lirvat.test', password: 'user-pass' })

/** Every stored row done, and the samples as given, each once. */
function assertAllDone(items, sampleIds) {
  assert.deepEqual(items.filter((item) => item.status !== 'done'), [])
  assert.deepEqual(items.map((item) => item.sampleId).sort(), [...sampleIds].sort())
}

/**
 * The pack folder holds one file per row, each under the row's name and
 * tagged as that row's sample, and the readme: no sample under two names,
 * no file holding another sample.
 */
async function assertFilesTrue(packFolder, items) {
  const files = (await readdir(packFolder)).filter((name) => !PART_FILE.test(name))
  const names = items.map((item) => item.savedPath.slice(packFolder.length + 1))
  assert.equal(new Set(names).size, items.length, 'two rows name one file')
  assert.deepEqual(files.sort(), [...names, 'readme.txt'].sort())
  for (const item of items) {
    const tags = await readTags(item.savedPath)
    assert.ok(tags?.comment?.endsWith(`/sample/${item.sampleId}`), `${item.savedPath} holds ${tags?.comment}`)
    assert.equal(tags.title, item.title)
  }
}

/** Link requests per sample in the stand-in's log. */
async function linkRequests() {
  const counts = new Map()
  for (const entry of await api('GET', '/__test/log?method=GET')) {
    const id = LINK_PATH.exec(entry.path)?.[1]
    if (id) counts.set(id, (counts.get(id) ?? 0) + 1)
  }
  return counts
}

/** Opens `path` in a second window of the app, by a click on a link that asks for one; its handle. */
async function openSecondWindow(session, path) {
  const before = await session.command('GET', '/window/handles')
  const link = await session.execute(
    `const a = document.createElement('a'); a.href = arguments[0]; a.target = '_blank'; a.textContent = 'second';
     a.style = 'position:fixed;left:420px;top:120px;z-index:2147483647;font-size:24px;background:#fff;color:#000';
     document.body.append(a); return a`,
    path,
  )
  await session.command('POST', `/element/${link[ELEMENT_KEY]}/click`, {})
  const handles = await waitFor(async () => {
    const now = await session.command('GET', '/window/handles')
    return now.length > before.length && now
  }, { what: 'a second app window' })
  await session.execute('arguments[0].remove()', link)
  return handles.find((handle) => !before.includes(handle))
}

test('two windows, alike names, the first closed mid-run: after a restart every sample once, under its own name', async () => {
  await api('POST', '/__test/reset')
  const profile = await makeProfile()
  const driver = await startDriver({ display: world.display, profile })
  try {
    const folder = join(profile.home, 'Samples')
    // Two packs of one title share a folder; their samples' titles come out alike in pairs.
    const packs = [
      await api('POST', '/__test/catalogue/pack', { count: 30, title: 'Удары', sampleTitle: 'Удар', alike: 2 }),
      await api('POST', '/__test/catalogue/pack', { count: 30, title: 'Удары', sampleTitle: 'Удар', alike: 2 }),
    ]
    await api('POST', '/__test/faults', { method: 'GET', path: '/storage/*', delayMs: 150 })
    const session = await signedInSession(driver, await signIn(), `/sample-pack/${packs[0].id}`, { downloadFolder: folder })
    const [firstWindow] = await findWindows(world.display)
    const first = await session.command('GET', '/window')
    const second = await openSecondWindow(session, `/sample-pack/${packs[1].id}`)

    await clickFound(session, PACK_BUTTON)
    await session.command('POST', '/window', { handle: second })
    await waitForPage(session)
    await clickFound(session, PACK_BUTTON)
    await session.command('POST', '/window', { handle: first })
    await waitFor(async () => {
      const stored = await storedQueue(session)
      return stored.length === 60 && stored.filter((item) => item.status === 'done').length >= 12
    }, { timeoutMs: 60000, what: 'both packs in the one stored list, some of them done' })

    // Closing the first window ends the app; the second window's rows are in the stored list.
    await closeWindow(world.display, firstWindow)
    await waitFor(async () => !(await processTree(driver.process.pid)).some((p) => p.name === 'lirvat-test'), {
      what: 'the app gone',
    })
    await session.close()

    const again = await driver.newSession()
    await waitForPage(again)
    const items = await waitFor(async () => {
      const stored = await storedQueue(again)
      return stored.length === 60 && stored.every((item) => item.status === 'done') && stored
    }, { timeoutMs: 90000, what: 'every row of both packs stored as done' })
    await again.close()
    assertAllDone(items, [...packs[0].sample_ids, ...packs[1].sample_ids])
    await assertFilesTrue(join(folder, 'Удары'), items)
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})

test('a fresh load and a Back in the middle of a pack: every file once, tagged, every row true', async () => {
  await api('POST', '/__test/reset')
  const profile = await makeProfile()
  const driver = await startDriver({ display: world.display, profile })
  try {
    const folder = join(profile.home, 'Samples')
    const pack = await api('POST', '/__test/catalogue/pack', { count: 45, title: 'Медленный', sampleTitle: 'Петля', alike: 3 })
    await api('POST', '/__test/faults', { method: 'GET', path: '/storage/*', delayMs: 400 })
    const session = await signedInSession(driver, await signIn(), `/sample-pack/${pack.id}`, { downloadFolder: folder })
    await api('DELETE', '/__test/log')
    await clickFound(session, PACK_BUTTON)
    const doneCount = async () => (await storedQueue(session)).filter((item) => item.status === 'done').length
    await waitFor(async () => (await doneCount()) >= 6, { timeoutMs: 30000, what: 'a few files saved' })

    // A page loaded afresh in the middle of the run, then Back to the pack page.
    const st = async (w) => console.log(w, (await storedQueue(session)).map((item) => item.status.slice(0, 2)).join(' '), Date.now())
    await st('before')
    await session.execute(`for (const t of ['pagehide', 'beforeunload', 'unload', 'freeze']) window.addEventListener(t, (e) => localStorage.setItem('ev_' + t, String(Date.now() % 100000) + ' ' + e.persisted)); document.addEventListener('visibilitychange', () => localStorage.setItem('ev_vis', String(Date.now() % 100000) + document.visibilityState)); return 1`)
    await session.execute(`const c = new BroadcastChannel('probe'); c.onmessage = () => c.postMessage('alive ' + location.pathname); window.__probe = c; return 1`)
    if (!process.env.NOLOAD) await session.navigate('lirvat://localhost/legal/privacy')
    await st('nav')
    await waitForPage(session)
    await st('loaded')
    console.log('events', await session.execute(`return Object.keys(localStorage).filter((k) => k.startsWith('ev_')).map((k) => k + '=' + localStorage.getItem(k)).join(' ')`), Date.now() % 100000)
    console.log('pongs', await session.executeAsync(`const done = arguments[0]; const got = []; const c = new BroadcastChannel('probe'); c.onmessage = (e) => got.push(e.data); c.postMessage('ping'); setTimeout(() => done(got), 1000)`))
    const done = await doneCount()
    await waitFor(async () => (await doneCount()) >= done + 6, { timeoutMs: 30000, what: 'the run going on after the load' })
    await st('beforeback')
    if (!process.env.NOLOAD) await session.command('POST', '/back', {})
    await waitForPage(session)
    await st('back')
    await session.execute(`window.__logs = []; for (const k of ['error', 'warn']) { const o = console[k]; console[k] = (...a) => { window.__logs.push(k + ' ' + (performance.timeOrigin + performance.now()) % 100000 + ' ' + a.map(String).join(' ')); o(...a) } }; return 1`)
    const items = await waitFor(async () => {
      const stored = await storedQueue(session)
      console.log(stored.length, JSON.stringify(stored.map((item) => item.status[0] + (item.error ?? '')).join('')), await session.execute('return location.pathname'))
      return stored.length === 45 && stored.every((item) => item.status === 'done') && stored
    }, { timeoutMs: 90000, intervalMs: 3000, what: 'every row stored as done' })
    assertAllDone(items, pack.sample_ids)
    await assertFilesTrue(join(folder, 'Медленный'), items)
    // A row cut off by a load is asked for once more; nothing else twice.
    console.log('logs', JSON.stringify(await session.execute('return window.__logs')))
    console.log('all', JSON.stringify((await api('GET', '/__test/log?method=GET')).filter((e) => LINK_PATH.test(e.path)).map((e) => `${e.path.slice(-12, -9)}@${(e.at % 100000) / 1000}`).join(' ')))
    const asked = await linkRequests()
    console.log(JSON.stringify((await api('GET', '/__test/log?method=GET')).filter((e) => e.path.includes('00001') || e.path.includes('00002')).map((e) => [e.path.slice(-30), e.at % 100000, e.status])))
    assert.deepEqual(pack.sample_ids.filter((id) => !asked.has(id)), [])
    assert.ok([...asked.values()].every((n) => n <= 2), JSON.stringify([...asked]))
    assert.ok([...asked.values()].filter((n) => n === 2).length <= 6)
    const button = await session.execute(`return document.querySelector('[data-slot="pack-download"]')?.textContent ?? ''`)
    assert.match(button, /Загружено/)
    await session.close()
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})

test('5 packs of 1,000 with long Cyrillic names: after a restart every unfinished row and the newest history are back', async () => {
  await api('POST', '/__test/reset')
  const profile = await makeProfile()
  const driver = await startDriver({ display: world.display, profile })
  try {
    const folder = join(profile.home, 'Samples')
    const packs = []
    for (let p = 1; p <= 5; p++) {
      packs.push(
        await api('POST', '/__test/catalogue/pack', {
          count: 1000,
          title: `Ночной город: звуки пустых улиц, дождя и далёких поездов, записанные на плёнку, том ${p}`,
          sampleTitle: `Атмосферная петля с виниловым треском, том ${p}, дубль`,
        }),
      )
    }
    const session = await signedInSession(driver, await signIn(), `/sample-pack/${packs[0].id}`, { downloadFolder: folder })
    for (const [n, pack] of packs.entries()) {
      if (n > 0) {
        await session.navigate(`lirvat://localhost/sample-pack/${pack.id}`)
        await waitForPage(session)
      }
      await clickFound(session, PACK_BUTTON)
      if (n < 4) {
        await waitFor(async () => (await session.execute(`return document.querySelector('[data-slot="pack-download"]')?.textContent ?? ''`)).includes('Загружено'), {
          timeoutMs: 90000,
          what: `pack ${n + 1} downloaded`,
        })
      }
    }
    // The fifth pack in the middle of its run when the app is killed.
    await waitFor(async () => {
      const stored = await storedQueue(session)
      return stored.filter((item) => item.packId === packs[4].id && item.status === 'done').length >= 100
    }, { timeoutMs: 60000, what: 'the fifth pack under way' })
    const stored = await storedQueue(session)
    const app = (await processTree(driver.process.pid)).find((p) => p.name === 'lirvat-test')
    process.kill(app.pid, 'SIGKILL')
    await waitFor(async () => !(await processTree(driver.process.pid)).some((p) => p.pid === app.pid), { what: 'the app gone' })
    await session.close()

    // What the kill left: every row of the fifth pack (the unfinished ones
    // among them) and, before it, the newest of the history.
    const fifth = stored.filter((item) => item.packId === packs[4].id)
    assert.equal(fifth.length, 1000)
    assert.ok(stored.length > 3500, `${stored.length} rows stored`)
    assert.deepEqual(stored.slice(0, 1000).map((item) => item.packId), Array(1000).fill(packs[4].id))
    assert.ok(stored.slice(1000, 2000).every((item) => item.packId === packs[3].id && item.status === 'done'))
    const doneBefore = new Set(stored.filter((item) => item.status === 'done').map((item) => item.sampleId))

    await api('DELETE', '/__test/log')
    const again = await driver.newSession()
    await waitForPage(again)
    const items = await waitFor(async () => {
      const list = await storedQueue(again)
      const rows = list.filter((item) => item.packId === packs[4].id)
      return rows.length === 1000 && rows.every((item) => item.status === 'done') && list
    }, { timeoutMs: 90000, what: 'the fifth pack finished after the restart' })
    await again.close()
    // Nothing that was saved was fetched again; the newest history is still there.
    console.log('logs', JSON.stringify(await session.execute('return window.__logs')))
    console.log('all', JSON.stringify((await api('GET', '/__test/log?method=GET')).filter((e) => LINK_PATH.test(e.path)).map((e) => `${e.path.slice(-12, -9)}@${(e.at % 100000) / 1000}`).join(' ')))
    const asked = await linkRequests()
    assert.deepEqual([...asked.keys()].filter((id) => doneBefore.has(id)), [])
    assert.ok(asked.size <= 1000 - fifth.filter((item) => item.status === 'done').length)
    assert.ok(items.slice(1000, 2000).every((item) => item.packId === packs[3].id && item.status === 'done'))
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})
