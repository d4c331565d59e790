// A long listening session in the real window, by clicks, and what it leaves
// in the web process. Run it in a network namespace of its own (it takes
// the stand-in's configured port, 8787):
//   unshare -n bash -c 'ip link set lo up && node bench/listening-bench.mjs [previews=300] [sound|nosound]'
//   LIRVAT_TEST_BIN=/path/to/other/lirvat-test ...   # another build, for before/after
// "sound" starts a PulseAudio daemon with a null sink for the app (a working
// sound device); "nosound" (the default) gives it none, as on a machine
// without a sound card.
//
// Rounds of tests/desktop/listening.mjs (home, a search, three previews,
// a pack card and a preview there, a favourite, favourites, downloads, a
// legal page) run until `previews` have played, then the window idles 60 s.
// The web process's threads, open files and USS are read from /proc after
// the first 20 previews, every 40 after, at the end and after the idle.
// Goal: after the idle, threads within +10, open files within +20 and USS
// within +50 MiB of the figures after the first 20 previews.
import { spawn } from 'node:child_process'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { makeProfile, paths, signedInSession, startDisplay, startDriver, waitFor } from '../tests/desktop/harness.mjs'
import { listeningRound, webProcessFigures } from '../tests/desktop/listening.mjs'
import { callStandin, standinOnApiPort } from '../tests/desktop/standin_api.mjs'

const PREVIEWS = Number(process.argv[2] ?? 300)
const SOUND = process.argv[3] === 'sound'
const FIRST = 20
const EVERY = 40
const IDLE_S = Number(process.env.IDLE_S ?? 60)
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
  console.log(`${SOUND ? 'with a sound device (PulseAudio null sink)' : 'no sound device'}, ${PREVIEWS} previews, ${paths.lirvatTest}`)
  console.log(row('start', await webProcessFigures(root)))

  const started = Date.now()
  let played = 0
  let round = 0
  let lostCards = 0
  const cardMs = []
  let first = null
  let nextReport = FIRST
  let failed = 0
  const slowestCard = () => Math.max(0, ...cardMs)
  while (played < PREVIEWS) {
    let result
    try {
      result = await listeningRound(session, round++)
    } catch (e) {
      // Reported and counted; the next round starts from the sidebar.
      failed++
      console.log(`round ${round} failed: ${e.message}`)
      continue
    }
    played += result.previews
    if (!result.packOpened) lostCards++
    cardMs.push(result.packMs)
    if (played >= nextReport) {
      const figures = await webProcessFigures(root)
      first ??= figures
      console.log(row(`after ${played} previews`, figures), `  ${((Date.now() - started) / 60000).toFixed(1)} min, slowest pack card so far ${slowestCard()} ms`)
      nextReport = played < FIRST + EVERY ? FIRST + EVERY : nextReport + EVERY
    }
  }
  const end = await webProcessFigures(root)
  console.log(row('end', end), `  ${round} rounds (${failed} failed), ${((Date.now() - started) / 60000).toFixed(1)} min`)
  const sorted = [...cardMs].sort((a, b) => a - b)
  console.log(
    `pack cards: not opened by one click ${lostCards}/${cardMs.length}; from the click to the pack's address median ${sorted[sorted.length >> 1]} ms, slowest ${sorted.at(-1)} ms`,
  )
  await sleep(IDLE_S * 1000)
  const idle = await webProcessFigures(root)
  console.log(row(`after ${IDLE_S} s idle`, idle))
  const growth = { threads: idle.threads - first.threads, files: idle.files - first.files, ussMiB: idle.ussMiB - first.ussMiB }
  const met = growth.threads <= GOAL.threads && growth.files <= GOAL.files && growth.ussMiB <= GOAL.ussMiB
  console.log(
    `growth after ${FIRST} previews: threads ${growth.threads >= 0 ? '+' : ''}${growth.threads}, files ${growth.files >= 0 ? '+' : ''}${growth.files}, USS ${growth.ussMiB >= 0 ? '+' : ''}${growth.ussMiB.toFixed(0)} MiB: goal ${met ? 'met' : 'NOT met'}`,
  )
  if (end.webProcesses > 1 || idle.pid !== end.pid) console.log(`note: ${idle.webProcesses} web processes`)
} finally {
  await driver.stop()
  await sound?.stop()
  await display.stop()
  await profile.cleanup()
  await standin.close()
}
