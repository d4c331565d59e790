// Helpers for browser tests: Debian's Chromium through playwright-core, the
// built app (see global-setup.ts for how it reaches this run's stand-in)
// and the stand-in's test controls.
import { afterAll, afterEach, beforeAll, beforeEach, inject } from 'vitest'
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core'

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

/** The seeded accounts, by role (passwords as documented in standin/lib/state.mjs). */
export const USERS = Object.fromEntries(
  ['user', 'artist', 'moderator', 'partner', 'admin', 'telegram', 'blocked'].map((name) => [
    name,
    { email: `${name}@lirvat.test`, password: `${name}-pass` },
  ]),
) as Record<'user' | 'artist' | 'moderator' | 'partner' | 'admin' | 'telegram' | 'blocked', { email: string; password: string }>

export function appUrl(path = '/'): string {
  return inject('appUrl') + path
}

export function standinUrl(path = ''): string {
  return inject('standinUrl') + path
}

export function launchChromium(): Promise<Browser> {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS })
}

export interface OpenOptions {
  /** Tokens put into local storage before the app loads. */
  tokens?: { access_token: string; refresh_token: string }
  /** Script run before the app loads, e.g. a fake window.__DESKTOP_IPC__. */
  initScript?: string
  /** The page's size; 1280 by 800 unless given. */
  viewport?: { width: number; height: number }
  /** The page's time zone, e.g. "Europe/Moscow". */
  timezoneId?: string
  /** The page's clock, standing still at this moment (timers still run). */
  fixedTime?: Date
}

export type OpenPage = (path?: string, options?: OpenOptions) => Promise<{ context: BrowserContext; page: Page }>

/**
 * For a file of browser tests: one Chromium for the file, a fresh stand-in
 * before each test, and every page a test opened closed after it (also
 * when it failed). Returns the way to open the app.
 */
export function useAppBrowser(): OpenPage {
  let browser: Browser
  const opened: BrowserContext[] = []
  beforeAll(async () => {
    browser = await launchChromium()
  })
  afterAll(() => browser?.close())
  beforeEach(() => standin.reset())
  afterEach(async () => {
    await Promise.all(opened.splice(0).map((context) => context.close()))
  })
  return async (path = '/', options = {}) => {
    const context = await browser.newContext({
      viewport: options.viewport ?? { width: 1280, height: 800 },
      timezoneId: options.timezoneId,
    })
    opened.push(context)
    if (options.fixedTime) await context.clock.setFixedTime(options.fixedTime)
    if (options.tokens) {
      const { access_token, refresh_token } = options.tokens
      await context.addInitScript(
        ([a, r]) => {
          if (!sessionStorage.getItem('__e2e_tokens_set')) {
            localStorage.setItem('access_token', a)
            localStorage.setItem('refresh_token', r)
            sessionStorage.setItem('__e2e_tokens_set', '1')
          }
        },
        [access_token, refresh_token],
      )
    }
    if (options.initScript) await context.addInitScript({ content: options.initScript })
    const page = await context.newPage()
    await page.goto(appUrl(path))
    return { context, page }
  }
}

async function call(method: string, path: string, body?: unknown): Promise<unknown> {
  const response = await fetch(standinUrl(path), {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`)
  const text = await response.text()
  return text ? JSON.parse(text) : null
}

export interface LoggedRequest {
  method: string
  path: string
  query: string
  headers: { authorization: string | null; 'content-type': string | null; origin: string | null }
  body: string
  status: number | 'dropped'
  at: number
}

export interface FaultRule {
  method?: string
  path: string
  /** Only requests whose query holds these values. */
  query?: Record<string, string>
  status?: number
  body?: unknown
  delayMs?: number
  drop?: boolean
  times?: number
}

/** The stand-in's test controls (see standin/lib/testing.mjs). */
export const standin = {
  reset: () => call('POST', '/__test/reset'),
  log: (filter: { method?: string; path?: string } = {}) =>
    call('GET', `/__test/log?${new URLSearchParams(filter as Record<string, string>)}`) as Promise<LoggedRequest[]>,
  clearLog: () => call('DELETE', '/__test/log'),
  fault: (rule: FaultRule) => call('POST', '/__test/faults', rule),
  clearFaults: () => call('DELETE', '/__test/faults'),
  config: (values: Record<string, number>) => call('POST', '/__test/config', values),
  expireTokens: (email?: string) => call('POST', '/__test/tokens/expire', email ? { email } : {}),
  telegramSessions: () => call('GET', '/__test/telegram') as Promise<Array<{ session_token: string; status: string }>>,
  setTelegram: (token: string, value: { status?: string; email?: string; linked_account_id?: string }) =>
    call('POST', `/__test/telegram/${token}`, value),
  /** A new pack of generated samples (see standin/routes/45-pages.mjs). */
  pack: (body: { count: number; title?: string }) =>
    call('POST', '/__test/catalogue/pack', body) as Promise<{ id: string; sample_ids: string[] }>,
  /** Signs in over the API and returns the token pair. */
  signIn: (who: { email: string; password: string }) =>
    call('POST', '/api/v1/auth/signin', who) as Promise<{ access_token: string; refresh_token: string }>,
  /** The bytes the object store holds under `key`. */
  object: async (key: string) => {
    const response = await fetch(standinUrl(`/__test/objects/${key}`))
    if (!response.ok) throw new Error(`no object ${key}: ${response.status}`)
    return Buffer.from(await response.arrayBuffer())
  },
  /** A GET of the API as the given account, parsed. */
  getAs: async (who: { email: string; password: string }, path: string) => {
    const { access_token } = await standin.signIn(who)
    return (await fetch(standinUrl(path), { headers: { Authorization: `Bearer ${access_token}` } })).json()
  },
}

export type Role = keyof typeof USERS
export type ApiCall = (method: string, path: string, body?: unknown) => Promise<{ status: number; body: any }>

/** Calls the stand-in's API signed in as `who` (null: without a token); JSON in and out. */
export async function apiAs(who: Role | null): Promise<ApiCall> {
  const token = who ? (await standin.signIn(USERS[who])).access_token : null
  return async (method, path, body) => {
    const response = await fetch(standinUrl(path), {
      method,
      headers: {
        ...(token ? { Authorization: `Bearer ${token}` } : {}),
        ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    })
    const text = await response.text()
    return { status: response.status, body: text ? JSON.parse(text) : null }
  }
}

/** PUTs bytes to an upload slot's URL; the answer's status. */
export async function putBytes(url: string, bytes: Buffer | string, type = 'application/octet-stream'): Promise<number> {
  const body = typeof bytes === 'string' ? bytes : new Uint8Array(bytes)
  return (await fetch(url, { method: 'PUT', headers: { 'Content-Type': type }, body })).status
}
