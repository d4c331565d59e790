// A long listening session in the real window, by clicks, and what it leaves
// in the web process. Run it in a network namespace of its own (it takes
// the stand-in's configured port):
//   unshare -n bash -c 'ip link set lo up && node bench/listening-bench.mjs [rounds=64] [minutes=20] [idle=60] [sound|nosound]'
//   LIRVAT_TEST_BIN=/path/to/other/lirvat-test ...   # another build, for before/after
// "sound" starts a PulseAudio daemon with a null sink for the app (a working
// sound device); "nosound" (the default) gives it none, as on a machine
// without a sound card.
//
// `rounds` rounds of tests/desktop/listening.mjs (home, a search, three
// previews, a pack card and a preview there, a favourite, favourites,
// downloads, a legal page from the sidebar's footer), spread evenly over
// `minutes` (0: one after another), then the window idles `idle` seconds.
// The web process's threads, open files and USS are read from /proc after
// the first minute, every two minutes after, at the end and after the idle.
// Goal: after the idle, threads within +10, open files within +20 and USS
// within +50 MiB of the figures after the first minute.
import { spawn } from 'node:child_process'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { ESCAPE_KEY, makeProfile, paths, pressKey, signedInSession, startDisplay, startDriver, waitFor } from '../tests/desktop/harness.mjs'
import { listeningRound, threadNames, webProcessFigures } from '../tests/desktop/listening.mjs'
import { callStandin, standinOnApiPort } from '../tests/desktop/standin_api.mjs'

const options = { rounds: 64, minutes: 20, idle: 60 }
let SOUND = false
for (const arg of process.argv.slice(2)) {
  const [name, value] = arg.split('=')
  if (value !== undefined && name in options && Number.isFinite(Number(value))) options[name] = Number(value)
  else if (arg === 'sound' || arg === 'nosound') SOUND = arg === 'sound'
  else throw new Error(`unknown option ${arg}: rounds=N minutes=M idle=S sound|nosound`)
}
const FIRST_MS = 60000
const EVERY_MS = 120000
const GOAL = { threads: 10, files: 20, ussMiB: 50 }

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

/** A PulseAudio daemon of its own with one null sink; the app reaches it through PULSE_SERVER. */
async function startSoundServer() {
  const dir = await mkdtemp(join(tmpdir(), 'lirvat-pulse-'))
  const socket = join(dir, 'native')
  const proc = spawn(
    'pulseaudio',
    ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '-L', `module-native-protocol-unix auth-anonymous=1 socket=${socket}`, '-L', 'module-null-sink sink_name=silent', '-L', 'module-always-sink'],
    { env: { PATH: process.env.PATH, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir }, stdio: 'ignore' },
  )
  const env = { PULSE_SERVER: `unix:${socket}` }
  await waitFor(
    () =>
      new Promise((r) => {
        const probe = spawn('pactl', ['info'], { env: { PATH: process.env.PATH, ...env }, stdio: 'ignore' })
        probe.on('exit', (code) => r(code === 0))
      }),
    { what: 'the sound server' },
  )
  return {
    env,
    async stop() {
      proc.kill('SIGTERM')
      await new Promise((r) => proc.on('exit', r))
      await rm(dir, { recursive: true, force: true })
    },
  }
}

function row(label, f) {
  return `${label.padEnd(22)} threads ${String(f.threads).padStart(4)}   files ${String(f.files).padStart(4)} (sockets ${f.sockets}, anon ${f.anonInodes})   USS ${f.ussMiB.toFixed(0).padStart(4)} MiB`
}

const standin = await standinOnApiPort()
const display = await startDisplay({ wm: false })
const profile = await makeProfile()
const sound = SOUND ? await startSoundServer() : null
// Without a sound server the app finds none: nothing is started for it on demand.
const env = sound ? sound.env : { PULSE_SERVER: `unix:${join(profile.runtimeDir, 'no-sound-server')}` }
const driver = await startDriver({ display, profile, env })

try {
  const tokens = await callStandin(standin, 'POST', '/api/v1/auth/signin', { email: 'user@lirvat.test', password: 'user-pass' })
  const session = await signedInSession(driver, tokens, '/')
  const root = driver.process.pid
  console.log(
    `${SOUND ? 'with a sound device (PulseAudio null sink)' : 'no sound device'}, ${options.rounds} rounds over ${options.minutes} min, ${options.idle} s idle, ${paths.lirvatTest}`,
  )
  console.log(row('start', await webProcessFigures(root)))

  const started = Date.now()
  const minutes = () => ((Date.now() - started) / 60000).toFixed(1)
  const pace = (options.minutes * 60000) / options.rounds
  let played = 0
  let lostCards = 0
  const cardMs = []
  let first = null
  let firstThreads = null
  let nextReport = 0
  let failed = 0
  const slowestCard = () => Math.max(0, ...cardMs)
  for (let round = 0; round < options.rounds; round++) {
    // Round after round at an even pace; a late round starts at once.
    await sleep(started + round * pace - Date.now())
    try {
      const result = await listeningRound(session, round)
      played += result.previews
      if (!result.packOpened) lostCards++
      if (result.unended) console.log(`round ${round + 1}: ${result.unended}`)
      cardMs.push(result.packMs)
    } catch (e) {
      // Reported and counted; the next round starts from the sidebar, with
      // any dialog the round left open closed (on a loaded machine a click
      // on a row's cover can last the long press that opens the drag prompt).
      failed++
      const dialog = await session.execute(`return document.querySelector('[role="dialog"]')?.textContent.trim().slice(0, 60) ?? null`).catch(() => null)
      console.log(`round ${round + 1} failed: ${e.message}${dialog ? `; dialog open: ${dialog}` : ''}`)
      if (dialog) await pressKey(session, ESCAPE_KEY).catch(() => undefined)
    }
    // The first figures once the first minute has gone (after the first round of an unpaced run).
    const elapsed = Date.now() - started
    const firstDue = first === null && (elapsed >= FIRST_MS || options.minutes === 0 || round + 1 === options.rounds)
    if (firstDue || (first !== null && elapsed >= nextReport)) {
      const figures = await webProcessFigures(root)
      if (first === null) {
        first = figures
        firstThreads = await threadNames(figures.pid)
      }
      console.log(row(`after ${round + 1} rounds`, figures), `  ${minutes()} min, ${played} previews, slowest pack card so far ${slowestCard()} ms`)
      nextReport = elapsed + EVERY_MS
    }
  }
  const end = await webProcessFigures(root)
  console.log(row('end', end), `  ${options.rounds} rounds (${failed} failed), ${played} previews, ${minutes()} min`)
  const sorted = [...cardMs].sort((a, b) => a - b)
  console.log(
    `pack cards: not opened by one click ${lostCards}/${cardMs.length}; from the click to the pack's address median ${sorted[sorted.length >> 1]} ms, slowest ${sorted.at(-1)} ms`,
  )
  await sleep(options.idle * 1000)
  const idle = await webProcessFigures(root)
  console.log(row(`after ${options.idle} s idle`, idle))
  // Which threads came (or went) since the first figures, by name.
  const idleThreads = await threadNames(idle.pid)
  const moved = Object.keys({ ...firstThreads, ...idleThreads })
    .map((name) => [name, (idleThreads[name] ?? 0) - (firstThreads[name] ?? 0)])
    .filter(([, by]) => by !== 0)
    .map(([name, by]) => `${name} ${by > 0 ? '+' : ''}${by}`)
  console.log(`threads by name since the first figures: ${moved.join(', ') || 'none moved'}`)
  const growth = { threads: idle.threads - first.threads, files: idle.files - first.files, ussMiB: idle.ussMiB - first.ussMiB }
  const met = growth.threads <= GOAL.threads && growth.files <= GOAL.files && growth.ussMiB <= GOAL.ussMiB
  console.log(
    `growth since the first figures: threads ${growth.threads >= 0 ? '+' : ''}${growth.threads}, files ${growth.files >= 0 ? '+' : ''}${growth.files}, USS ${growth.ussMiB >= 0 ? '+' : ''}${growth.ussMiB.toFixed(0)} MiB: goal ${met ? 'met' : 'NOT met'}`,
  )
  if (end.webProcesses > 1 || idle.pid !== end.pid) console.log(`note: ${idle.webProcesses} web processes`)
} finally {
  await driver.stop()
  await sound?.stop()
  await display.stop()
  await profile.cleanup()
  await standin.close()
}
