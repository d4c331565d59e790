// The cost of one write of the stored download list near the web view's
// storage limit, in the real window (test build, automation allowed). Run it
// in a network namespace of its own (the app talks to the stand-in's
// configured port):
//   unshare -n bash -c 'ip link set lo up && node bench/downloads/stored-write-bench.mjs [rows=1000,2000,3000,4000,6000] [rounds=7]'
//   LIRVAT_TEST_BIN=/path/to/lirvat-test ...   # another build (before and after a change)
//
// For each size the download store's list is set to that many finished rows
// whose titles, pack names and paths are long and Cyrillic (about 1.1 KB a
// row as stored), and the write the page makes when it may be leaving
// (beforeunload) is timed: the list made into its stored text and handed to
// local storage. Reported: the median time of a write, the characters
// stored, and how many rows a reload would find.
import { makeProfile, signedInSession, startDisplay, startDriver, waitFor } from '../../tests/desktop/harness.mjs'
import { callStandin, standinOnApiPort } from '../../tests/desktop/standin_api.mjs'

const SIZES = (process.argv[2] ?? '1000,2000,3000,4000,6000').split(',').filter(Boolean).map(Number)
const ROUNDS = Number(process.argv[3] ?? 7)

const standin = await standinOnApiPort()
const display = await startDisplay()
const profile = await makeProfile()
const driver = await startDriver({ display, profile })

const MEASURE = `
  const [count, rounds] = arguments;
  const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('download');
  const pack = (p) => 'Ночной город: звуки пустых улиц, дождя и далёких поездов, записанные на плёнку, том ' + p;
  const rows = (salt) => Array.from({ length: count }, (_, n) => {
    const p = Math.floor(n / 1000);
    const title = 'Атмосферная петля с виниловым треском, том ' + p + ', дубль ' + n;
    return {
      id: 'pack-' + p + '-' + n, sampleId: 'smp-' + salt + '-' + n, packId: 'pack-' + p, packTitle: pack(p),
      title, filename: title + '.wav', status: n % 10 === 9 ? 'error' : 'done', progress: 100,
      addedAt: 1765000000000 - n, savedPath: '/home/user/Загрузки/Сэмплы/' + pack(p) + '/' + title + '.wav',
    };
  });
  const times = [];
  for (let r = 0; r < rounds; r++) {
    store.queue = rows(r);
    const t = performance.now();
    window.dispatchEvent(new Event('beforeunload'));
    times.push(performance.now() - t);
  }
  const text = localStorage.getItem('lirvat_download_queue') ?? '[]';
  const stored = JSON.parse(text);
  times.sort((a, b) => a - b);
  return { ms: times[Math.floor(times.length / 2)], chars: text.length, rows: stored.length, fresh: stored[0]?.sampleId === 'smp-' + (rounds - 1) + '-0' };
`

try {
  const tokens = await callStandin(standin, 'POST', '/api/v1/auth/signin', { email: 'user@lirvat.test', password: 'user-pass' })
  const session = await signedInSession(driver, tokens, '/downloads')
  await waitFor(() => session.execute(`return !!document.querySelector('#app').__vue_app__`), { what: 'the app' })
  console.log('rows    write (median)   stored chars   rows a reload finds')
  for (const count of SIZES) {
    await session.execute(`localStorage.removeItem('lirvat_download_queue'); return true`)
    const r = await session.execute(MEASURE, count, ROUNDS)
    const found = r.fresh ? String(r.rows) : `${r.rows} (the write failed)`
    console.log(`${String(count).padStart(5)}   ${r.ms.toFixed(1).padStart(8)} ms   ${String(r.chars).padStart(12)}   ${found}`)
  }
  await session.close()
} finally {
  await driver.stop()
  await profile.cleanup()
  await display.stop()
  await standin.close()
}
