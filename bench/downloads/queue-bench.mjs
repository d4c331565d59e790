// The download queue at scale in the real window, against the service
// stand-in. Run it in a network namespace of its own (the app talks to the
// stand-in's configured port, 8787):
//   unshare -n bash -c 'ip link set lo up && node bench/downloads/queue-bench.mjs [sizes=20,200,1000] [scroll rounds=3]'
//   LIRVAT_TEST_BIN=/path/to/lirvat-test ...   # another build (before and after a change)
// Needs the test build (automation allowed): scripts/build.
//
// Whole pack: for each size a fresh app and profile open the page of a pack
// of that many samples, "Скачать весь пак" is clicked, and the run ends when
// the queue has no active item left. Reported: click to all done, per item,
// the longest gap between animation frames and the frames over 50 ms (from
// the click to the end), the writes of the stored queue (count, characters,
// per second) and the web process's CPU time. The largest size runs twice:
// staying on the pack page, and going to the Downloads page right after the
// click (the queue fills while that page is shown).
//
// Fast scroll: the Downloads page with 1,000 done items; its list is scrolled
// 200 px a frame from top to bottom, and so is a plain list of as many rows
// (all in the document, no components) laid over it in the same window; the
// mean time per frame of each, rounds alternating, medians kept.
import { readdir } from 'node:fs/promises'
import { loadavg } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import {
  clickFound,
  makeProfile,
  paths,
  processTree,
  signedInSession,
  startDisplay,
  startDriver,
  waitFor,
} from '../../tests/desktop/harness.mjs'
import { callStandin, standinOnApiPort } from '../../tests/desktop/standin_api.mjs'

const ROOT = fileURLToPath(new URL('../../', import.meta.url))
const SIZES = (process.argv[2] ?? '20,200,1000').split(',').filter(Boolean).map(Number)
const SCROLL_ROUNDS = Number(process.argv[3] ?? 3)
const SCROLL_ITEMS = 1000
const SCROLL_STEP_PX = 200

const standin = await standinOnApiPort()
const display = await startDisplay()
const api = (method, path, body) => callStandin(standin, method, path, body)

/** CPU seconds (user + system) of the app's web process so far. */
async function webProcessCpu(rootPid) {
  const web = (await processTree(rootPid)).find((p) => p.name.startsWith('WebKitWebProc'))
  if (!web) throw new Error('no web process under the driver')
  return web.cpuSeconds
}

// Frames, queue writes and the end of the run, recorded in the page.
const RECORDER = `
  const b = (window.__bench = { frames: [], writes: [], chars: 0, clickAt: 0, doneAt: 0, expected: arguments[0] });
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    if (key === 'lirvat_download_queue') { b.writes.push(performance.now()); b.chars += String(value).length; }
    return setItem.call(this, key, value);
  };
  document.addEventListener('click', (e) => {
    if (!b.clickAt && e.target.closest('[data-slot="pack-download"]')) b.clickAt = performance.now();
  }, true);
  const frame = (t) => { b.frames.push(t); if (!b.doneAt) requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('download');
  const enqueueMany = store.enqueueMany;
  store.enqueueMany = (entries) => {
    const t = performance.now();
    enqueueMany(entries);
    b.queuedAt = t;
    b.queueMs = performance.now() - t;
    // After the views' update, which was asked for first.
    queueMicrotask(() => (b.updateMs = performance.now() - t));
  };
  const timer = setInterval(() => {
    if (b.clickAt && store.queue.length >= b.expected && store.activeCount === 0) {
      b.doneAt = performance.now();
      clearInterval(timer);
    }
  }, 20);`

function frameStats(frames, from, to) {
  const inRun = frames.filter((t) => t >= from && t <= to)
  const gaps = inRun.slice(1).map((t, i) => ({ at: inRun[i] - from, ms: t - inRun[i] }))
  const longest = gaps.reduce((a, b) => (b.ms > a.ms ? b : a), { at: 0, ms: 0 })
  const over50 = gaps.filter((g) => g.ms > 50)
  return { longest: longest.ms, longestAt: longest.at / 1000, over50: over50.length, over50List: over50, frames: inRun.length }
}

async function freshApp() {
  await api('POST', '/__test/reset')
  const profile = await makeProfile()
  const driver = await startDriver({ display, profile })
  const tokens = await api('POST', '/api/v1/auth/signin', { email: 'user@lirvat.test', password: 'user-pass' })
  return { profile, driver, tokens, folder: join(profile.home, 'Samples') }
}

async function wholePack(count, { toDownloads }) {
  const app = await freshApp()
  try {
    const { id } = await api('POST', '/__test/catalogue/pack', { count, title: 'Bench' })
    const session = await signedInSession(app.driver, app.tokens, `/sample-pack/${id}`, { downloadFolder: app.folder })
    await waitFor(() => session.execute(`return !!document.querySelector('[data-slot="pack-download"]:not([disabled])')`), {
      what: 'the whole-pack button',
    })
    await new Promise((r) => setTimeout(r, 1000)) // the page settles (covers, waveforms)
    await session.execute(RECORDER, count)
    const cpuBefore = await webProcessCpu(app.driver.process.pid)
    await clickFound(session, `return document.querySelector('[data-slot="pack-download"]')`)
    if (toDownloads) await clickFound(session, `return document.querySelector('a[href="/downloads"]')`)
    const done = await waitFor(() => session.execute(`return window.__bench.doneAt > 0`), {
      timeoutMs: 600_000,
      intervalMs: 250,
      what: 'every item done',
    })
    const cpu = (await webProcessCpu(app.driver.process.pid)) - cpuBefore
    await new Promise((r) => setTimeout(r, 1000)) // the last state written
    const b = await session.execute(`const b = window.__bench; return { ...b, frames: b.frames }`)
    const seconds = (b.doneAt - b.clickAt) / 1000
    // Writes per second from the click to the last write (which may follow the end).
    const writeSpan = (Math.max(b.doneAt, ...b.writes) - b.clickAt) / 1000
    const frames = frameStats(b.frames, b.clickAt, b.doneAt)
    const files = (await readdir(join(app.folder, 'Bench'))).filter((n) => n.startsWith('Bench ')).length
    await session.close()
    const queuedAt = b.queuedAt - b.clickAt
    return { done, count, seconds, frames, queuedAt, queueMs: b.queueMs, updateMs: b.updateMs, writes: b.writes.length, writeSpan, chars: b.chars, cpu, files }
  } finally {
    await app.driver.stop()
    await app.profile.cleanup()
  }
}

function doneItems(n) {
  return Array.from({ length: n }, (_, i) => ({
    id: `p${Math.floor(i / 100)}-s${i}`,
    sampleId: `s${i}`,
    packId: `p${Math.floor(i / 100)}`,
    packTitle: `Pack ${Math.floor(i / 100)}`,
    title: `Item ${i}`,
    filename: `Item ${i}.wav`,
    status: i % 10 === 9 ? 'error' : 'done',
    progress: i % 10 === 9 ? 0 : 100,
    addedAt: Date.UTC(2025, 0, 1) + i * 60_000,
    ...(i % 10 === 9 ? { error: 'HTTP 500' } : { savedPath: `/music/Pack ${Math.floor(i / 100)}/Item ${i}.wav` }),
  }))
}

// Scrolls the element 200 px a frame to its end; answers the mean frame time.
const SCROLL = `
  const [selector, step, done] = arguments;
  const el = document.querySelector(selector);
  el.scrollTop = 0;
  const times = [];
  const tick = (t) => {
    times.push(t);
    if (el.scrollTop + el.clientHeight >= el.scrollHeight - 1) {
      const gaps = times.slice(1).map((x, i) => x - times[i]);
      done({ mean: gaps.reduce((a, b) => a + b, 0) / gaps.length, longest: Math.max(...gaps), frames: gaps.length });
      return;
    }
    el.scrollTop += step;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(() => requestAnimationFrame(tick));`

// A plain list of as many rows, in the list's place, above it.
const PLAIN_LIST = `
  const list = document.querySelector('[data-testid="downloads-list"]').getBoundingClientRect();
  const plain = document.createElement('div');
  plain.id = 'plain-list';
  Object.assign(plain.style, { position: 'fixed', left: list.left + 'px', top: list.top + 'px', width: list.width + 'px',
    height: list.height + 'px', overflow: 'auto', background: 'var(--background)', zIndex: 50, padding: '16px' });
  const format = new Intl.DateTimeFormat('ru-RU', { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit' });
  for (let i = 0; i < arguments[0]; i++) {
    const row = document.createElement('div');
    row.style.height = '48px';
    row.className = 'flex items-center gap-3 px-2 text-sm';
    row.innerHTML = '<div class="min-w-0 flex-1"><div class="truncate"></div><div class="text-xs text-muted-foreground"></div></div>';
    row.firstChild.firstChild.textContent = 'Item ' + i;
    row.firstChild.lastChild.textContent = format.format(new Date(Date.UTC(2025, 0, 1) + i * 60000));
    plain.appendChild(row);
  }
  document.body.appendChild(plain);`

async function fastScroll() {
  const app = await freshApp()
  try {
    const session = await signedInSession(app.driver, app.tokens, '/')
    await session.execute(`localStorage.setItem('lirvat_download_queue', arguments[0])`, JSON.stringify(doneItems(SCROLL_ITEMS)))
    await session.navigate('lirvat://localhost/downloads')
    await waitFor(() => session.execute(`return document.querySelectorAll('[data-testid="download-row"]').length > 0`), {
      what: 'the Downloads page rows',
    })
    await session.execute(PLAIN_LIST, SCROLL_ITEMS)
    const rounds = { plain: [], page: [] }
    const scroll = (selector) => session.executeAsync(SCROLL, selector, SCROLL_STEP_PX)
    const show = (plain) => session.execute(`document.getElementById('plain-list').style.display = arguments[0] ? '' : 'none'`, plain)
    for (let round = 0; round <= SCROLL_ROUNDS; round++) {
      await show(true)
      const plain = await scroll('#plain-list')
      await show(false)
      const page = await scroll('[data-testid="downloads-list"]')
      if (round === 0) continue // unmeasured: first layout of both lists
      rounds.plain.push(plain)
      rounds.page.push(page)
    }
    await session.close()
    return rounds
  } finally {
    await app.driver.stop()
    await app.profile.cleanup()
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
const f1 = (n) => n.toFixed(1)

try {
  console.log(`app: ${process.env.LIRVAT_TEST_BIN ?? paths.lirvatTest}; load average ${loadavg().map(f1).join(' ')}`)
  if (SIZES.length) await wholePacks()
  await scrolling()
  console.log(`load average ${loadavg().map(f1).join(' ')}`)
} finally {
  await display.stop()
  await standin.close()
}

async function wholePacks() {
  const runs = []
  for (const size of SIZES) runs.push({ where: 'pack page', ...(await wholePack(size, { toDownloads: false })) })
  const largest = Math.max(...SIZES)
  runs.push({ where: 'Downloads page', ...(await wholePack(largest, { toDownloads: true })) })
  console.log('whole pack            items  all done   per item  longest gap (from click)  frames>50ms  queue writes  written     writes/s  web CPU  files')
  for (const r of runs) {
    console.log(
      [
        r.where.padEnd(20),
        String(r.count).padStart(6),
        `${r.seconds.toFixed(2)} s`.padStart(9),
        `${((r.seconds * 1000) / r.count).toFixed(1)} ms`.padStart(10),
        `${f1(r.frames.longest)} ms`.padStart(12),
        `at ${r.frames.longestAt.toFixed(2)} s`.padStart(10),
        `${r.frames.over50}/${r.frames.frames}`.padStart(12),
        String(r.writes).padStart(13),
        `${(r.chars / 1e6).toFixed(2)} MB`.padStart(11),
        f1(r.writes / r.writeSpan).padStart(10),
        `${r.cpu.toFixed(1)} s`.padStart(8),
        String(r.files).padStart(6),
      ].join(' '),
    )
  }
  const perItem = (r) => r.seconds / r.count
  const smallest = runs.find((r) => r.count === Math.min(...SIZES))
  const big = runs.find((r) => r.count === largest)
  for (const r of runs)
    console.log(
      `  ${r.where}, ${r.count}: queued ${(r.queuedAt / 1000).toFixed(2)} s after the click in ${f1(r.queueMs)} ms, ` +
        `views updated in ${f1(r.updateMs)} ms; ` +
        `gaps over 50 ms at ${r.frames.over50List.slice(0, 8).map((g) => `${(g.at / 1000).toFixed(2)} s (${g.ms.toFixed(0)} ms)`).join(', ') || 'none'}`,
    )
  console.log(`per item at ${largest} / per item at ${smallest.count}: ${(perItem(big) / perItem(smallest)).toFixed(2)}`)
}

async function scrolling() {
  const scroll = await fastScroll()
  const plain = median(scroll.plain.map((r) => r.mean))
  const page = median(scroll.page.map((r) => r.mean))
  console.log(`fast scroll, ${SCROLL_ITEMS} items, ${SCROLL_STEP_PX} px a frame (median of ${SCROLL_ROUNDS}):`)
  console.log(`  plain list ${f1(plain)} ms/frame, Downloads page ${f1(page)} ms/frame, ratio ${(page / plain).toFixed(2)}`)
  for (const key of ['plain', 'page'])
    console.log(`  rounds ${key}: ${scroll[key].map((r) => `${f1(r.mean)} ms (longest ${f1(r.longest)}, ${r.frames} frames)`).join('; ')}`)
}
