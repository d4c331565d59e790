// Signing in inside the real window, against the service stand-in: a
// sign-in in the form outlives a restart of the app; the Telegram button
// hands the bot's link to the desktop's default browser (here a script
// that records the address), and the bot's "authorized" signs the window in;
// where no application takes web addresses, the window says so with the
// address to copy.
//
// The app talks to the API address compiled into it, so the stand-in
// listens on exactly that port here.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { promisify } from 'node:util'
import {
  findWindows,
  makeProfile,
  profileWithBrowser,
  profileWithoutBrowser,
  signedInSession,
  startDriver,
  waitFor,
  waitForPage,
} from './harness.mjs'
import { callStandin, useStandinAndDisplay } from './standin_api.mjs'

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf'

const world = useStandinAndDisplay()

const api = (method, path, body) => callStandin(world.standin, method, path, body)

async function element(session, selector) {
  return waitFor(() => session.execute('return document.querySelector(arguments[0])', selector), { what: selector })
}

async function type(session, selector, text) {
  const found = await element(session, selector)
  await session.command('POST', `/element/${found[ELEMENT_KEY]}/value`, { text })
}

async function click(session, selector) {
  const found = await element(session, selector)
  await session.command('POST', `/element/${found[ELEMENT_KEY]}/click`, {})
}

async function openAt(driver, path) {
  const session = await driver.newSession()
  await waitForPage(session)
  await session.execute(`localStorage.setItem('cookie_consent', 'true')`)
  await session.navigate(`lirvat://localhost${path}`)
  await waitForPage(session)
  return session
}

const signedInName = (session) =>
  session.execute(`return document.querySelector('[data-testid="nav-user"]')?.textContent ?? ''`)

test('a sign-in in the form survives a restart of the app', async () => {
  await api('POST', '/__test/reset')
  const profile = await makeProfile()
  const driver = await startDriver({ display: world.display, profile })
  try {
    const first = await openAt(driver, '/auth')
    await type(first, '[data-testid="auth-form"] input[type="email"]', 'user@lirvat.test')
    await type(first, '[data-testid="auth-form"] input[type="password"]', 'user-pass')
    await click(first, '[data-testid="auth-form"] button[type="submit"]')
    await waitFor(async () => (await signedInName(first)).includes('user@lirvat.test'), { what: 'the signed-in user in the sidebar' })
    assert.equal(await first.execute('return location.pathname'), '/')
    await first.close()

    const second = await driver.newSession()
    await waitForPage(second)
    await waitFor(async () => (await signedInName(second)).includes('user@lirvat.test'), { what: 'the user still signed in' })
    await second.close()
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})

test('the Telegram button opens the bot in the default browser and "authorized" signs in', async () => {
  await api('POST', '/__test/reset')
  const profile = await profileWithBrowser()
  const driver = await startDriver({ display: world.display, profile })
  try {
    const session = await openAt(driver, '/auth')
    await click(session, '[data-testid="telegram-sign-in"]')
    const link = await waitFor(async () => (await profile.opened()).trim(), { what: 'the address given to the browser' })
    const url = new URL(link)
    assert.equal(`${url.origin}${url.pathname}`, `${world.standin.url}/bot/start`)
    const token = url.searchParams.get('session')
    assert.ok((await api('GET', '/__test/telegram')).some((s) => s.session_token === token))
    await api('POST', `/__test/telegram/${token}`, { status: 'authorized', email: 'telegram@lirvat.test' })
    await waitFor(async () => (await signedInName(session)).includes('telegram@lirvat.test'), {
      what: 'the Telegram user signed in',
    })
    assert.equal(await session.execute('return location.pathname'), '/')
    await session.close()
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})

test('where no application opens web addresses, "Привязать Telegram" says "Ссылка не открыта" with the address to copy', async () => {
  await api('POST', '/__test/reset')
  const profile = await profileWithoutBrowser()
  const driver = await startDriver({ display: world.display, profile })
  const xdotool = (...args) =>
    promisify(execFile)('xdotool', args, { env: { PATH: process.env.PATH, DISPLAY: world.display.name } })
  try {
    const tokens = await api('POST', '/api/v1/auth/signin', { email: 'user@lirvat.test', password: 'user-pass' })
    const session = await signedInSession(driver, tokens, '/profile')
    await click(session, '[data-testid="telegram-link"]')
    const [message] = await waitFor(async () => {
      const found = await findWindows(world.display, { title: 'Ссылка не открыта' })
      return found.length ? found : null
    }, { what: 'the message that the link was not opened' })
    const [link] = await api('GET', '/__test/telegram')
    // The button gives up waiting for a bot that was never reached.
    const button = () => session.execute(`return document.querySelector('[data-testid="telegram-link"]')?.textContent`)
    await waitFor(async () => (await button())?.includes('Привязать Telegram'), { what: 'the button ready again' })

    // The address is copied from the message (a Tab selects the detail)
    // and pasted into the page.
    await xdotool('windowactivate', '--sync', message)
    await xdotool('key', '--clearmodifiers', 'Tab', 'ctrl+c', 'Escape')
    await waitFor(async () => (await findWindows(world.display, { title: 'Ссылка не открыта' })).length === 0, {
      what: 'the message closed',
    })
    const field = await session.execute(`const f = document.createElement('textarea');
      f.style = 'position:fixed;left:0;top:0;z-index:2147483647'; document.body.append(f); f.focus(); return f`)
    await session.command('POST', `/element/${field[ELEMENT_KEY]}/click`, {})
    await xdotool('key', '--clearmodifiers', 'ctrl+v')
    const pasted = await waitFor(() => session.execute('return document.querySelector("textarea").value'), {
      what: 'the address pasted',
    })
    assert.ok(pasted.includes(`/bot/start?session=${link.session_token}`), pasted)
    await session.close()
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})
