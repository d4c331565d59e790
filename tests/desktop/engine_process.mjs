// The engine's child processes of an app a test started (attachDriver), for
// tests that kill one of them in the middle of a run, and the way back to
// the app's window after.
import { join } from 'node:path'
import { attachDriver, makeProfile, processTree, signedInSession, waitFor } from './harness.mjs'
import { callStandin, userTokens } from './standin_api.mjs'

/** The processes' names as /proc gives them: cut to 15 bytes. */
export const PAGE_PROCESS = 'WebKitWebProces'
export const NETWORK_PROCESS = 'WebKitNetworkPr'

/** The app's engine processes of that name, by pid. */
export const engineProcesses = async (app, name) =>
  (await processTree(app.pid)).filter((p) => p.name === name).map((p) => p.pid)

/** The process of that name that came after `known`, once there is one. */
export const newEngineProcess = (app, name, known) =>
  waitFor(async () => (await engineProcesses(app, name)).find((pid) => !known.includes(pid)), { what: `a new ${name}` })

/**
 * A new session on the running app, switched to the window whose page shows
 * `path` and has loaded; the driver may have dropped the one before with the
 * page.
 */
export async function sessionShowing(attached, path) {
  return waitFor(
    async () => {
      const session = await attached.newSession()
      try {
        for (const handle of await session.command('GET', '/window/handles')) {
          await session.command('POST', '/window', { handle })
          const [shown, state] = await session.execute('return [location.pathname, document.readyState]')
          if (shown === path && state === 'complete') return session
        }
      } catch {
        // the page went again meanwhile
      }
      await session.close()
      return null
    },
    { timeoutMs: 30000, intervalMs: 250, what: `the page ${path} loaded again` },
  )
}

/**
 * An app the test started, signed in at the page of a new 300-sample pack
 * (the stand-in reset first) whose files come slowly enough that a kill
 * finds downloads under way. The pack folder is `packFolder` under the
 * chosen `folder`; stop() ends the app and removes its profile.
 */
export async function slowPackWindow(world) {
  const api = (method, path, body) => callStandin(world.standin, method, path, body)
  await api('POST', '/__test/reset')
  const profile = await makeProfile()
  const attached = await attachDriver({ display: world.display, profile })
  const stop = async () => {
    await attached.stop()
    await profile.cleanup()
  }
  try {
    const folder = join(profile.home, 'Samples')
    const pack = await api('POST', '/__test/catalogue/pack', { count: 300, title: 'Ночной поезд', sampleTitle: 'Стук колёс' })
    const packPath = `/sample-pack/${pack.id}`
    await api('POST', '/__test/faults', { method: 'GET', path: '/storage/*', delayMs: 40 })
    const session = await signedInSession(attached, await userTokens(world.standin), packPath, { downloadFolder: folder })
    return { attached, session, pack, packPath, folder, packFolder: join(folder, 'Ночной поезд'), stop }
  } catch (e) {
    await stop()
    throw e
  }
}
