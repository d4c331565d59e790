// Throughput of the page bridge's byte transport in the real app:
//   node bench/bridge-bench.mjs [build dir=build] [MiB...=8 24 64]
// Starts the test build (automation allowed) under its own Xvfb, driven by
// WebKitWebDriver, and for each size writes a body of that many MiB with
// writeFileBytes and reads it back with readFileBytes, three rounds each,
// timing each call in the page (performance.now) and checking the bytes.
import { join, resolve } from 'node:path'
import { pathToFileURL } from 'node:url'

const ROOT = resolve(new URL('..', import.meta.url).pathname)
const BUILD = resolve(ROOT, process.argv[2] ?? 'build')
const SIZES = process.argv.slice(3).map(Number)
const ROUNDS = 3

process.env.LIRVAT_TEST_BIN ??= join(BUILD, 'tests/desktop/lirvat-test')
process.env.LIRVAT_SOURCE_DIR ??= ROOT
const { makeProfile, startDisplay, startDriver, waitForPage } = await import(
  pathToFileURL(join(ROOT, 'tests/desktop/harness.mjs')).href
)

const display = await startDisplay({ wm: false })
const profile = await makeProfile()
const driver = await startDriver({ display, profile })
try {
  const session = await driver.newSession()
  await waitForPage(session)
  for (const mib of SIZES.length ? SIZES : [8, 24, 64]) {
    const size = mib * 1024 * 1024
    const file = join(profile.downloads, `bench-${mib}.bin`)
    const rounds = await session.executeAsync(
      `const [file, size, rounds, done] = arguments;
       const ipc = window.__DESKTOP_IPC__;
       const body = new Uint8Array(size);
       for (let i = 0; i < size; i++) body[i] = (i ^ (i >>> 11)) & 255;
       (async () => {
         const out = [];
         for (let r = 0; r < rounds; r++) {
           let t = performance.now();
           await ipc.invoke('writeFileBytes', { path: file }, { body });
           const writeMs = performance.now() - t;
           t = performance.now();
           const back = await ipc.invoke('readFileBytes', { path: file });
           const readMs = performance.now() - t;
           let same = back.length === size;
           for (let i = 0; same && i < size; i += 4099) same = back[i] === body[i];
           out.push({ writeMs, readMs, same });
         }
         return out;
       })().then(done, (err) => done({ err: String(err) }));`,
      file,
      size,
      ROUNDS,
    )
    if (rounds.err) throw new Error(rounds.err)
    if (!rounds.every((r) => r.same)) throw new Error(`${mib} MiB: bytes differ`)
    const best = (key) => Math.min(...rounds.map((r) => r[key]))
    const rate = (ms) => (mib / (ms / 1000)).toFixed(0)
    console.log(
      `BM_BridgeWrite/${mib}MiB  ${best('writeMs').toFixed(0)} ms  ${rate(best('writeMs'))} MiB/s   ` +
        `BM_BridgeRead/${mib}MiB  ${best('readMs').toFixed(0)} ms  ${rate(best('readMs'))} MiB/s`,
    )
  }
} finally {
  await driver.stop()
  await display.stop()
  await profile.cleanup()
}
