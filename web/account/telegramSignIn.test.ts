import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { TelegramLoginStatus } from '@/core/api/types'
import { createTelegramSignIn, MAX_POLLS, POLL_INTERVAL_MS, TELEGRAM_TEXTS as T } from './telegramSignIn'

type Answer = Partial<TelegramLoginStatus> | null | 'reject'
const TOKENS = { access_token: 'a', refresh_token: 'r' }
const SESSION = { session_token: 'st-1', deep_link: 'https://t.me/bot?start=st-1', expires_in: 5 }

/** A login whose status answers come from the list in order ("pending" once it runs out). */
function fakeLogin(answers: Answer[], over: { session?: unknown; openUrl?: () => Promise<void>; signIn?: () => Promise<void> } = {}) {
  const polls: string[] = []
  const messages: Array<[string | null, boolean]> = []
  const finished: Array<string | number> = []
  const signIn = vi.fn(over.signIn ?? (async () => {}))
  const openUrl = vi.fn(over.openUrl ?? (async () => {}))
  const login = createTelegramSignIn({
    requestSession: async () => {
      const session = 'session' in over ? over.session : SESSION
      if (session === 'reject') throw new TypeError('Failed to fetch')
      return session as never
    },
    requestStatus: async (token) => {
      polls.push(token)
      const answer = answers.shift() ?? { status: 'pending' }
      if (answer === 'reject') throw new TypeError('Failed to fetch')
      return answer as TelegramLoginStatus
    },
    openUrl,
    signIn,
  })
  login.attach({ message: (text, isError = false) => messages.push([text, isError]), finishSignUp: (id) => finished.push(id) })
  const last = () => messages.at(-1)
  return { login, polls, messages, finished, signIn, openUrl, last }
}

beforeEach(() => {
  vi.useFakeTimers()
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('Telegram sign-in loop', () => {
  it.each<[string, Answer[], number, [string, boolean], { home?: boolean; finish?: string | number }]>([
    ['authorized after pending and not_found', [{ status: 'pending' }, { status: 'not_found' }, { status: 'authorized', tokens: TOKENS }], 3, [T.opening, false], { home: true }],
    ['authorized without tokens', [{ status: 'authorized' }], 1, [T.noTokens, true], {}],
    ['linked with an id', [{ status: 'pending' }, { status: 'linked', telegram_linked_account_id: 'tg-7' }], 2, [T.linked, false], { finish: 'tg-7' }],
    ['linked without an id', [{ status: 'linked' }], 1, [T.noLinkedId, true], {}],
    ['expired', [{ status: 'expired' }], 1, [T.expired, true], {}],
    ['an unknown status', [{ status: 'weird' as never }], 1, [T.unknown, true], {}],
    ['a rejected and an empty poll count as pending', ['reject', null, { status: 'expired' }], 3, [T.expired, true], {}],
  ])('%s', async (_, answers, polls, message, outcome) => {
    const run = fakeLogin(answers)
    const done = run.login.start()
    await vi.advanceTimersByTimeAsync(0)
    expect(run.openUrl).toHaveBeenCalledWith(SESSION.deep_link)
    expect(run.login.polling.value).toBe(true)
    expect(run.login.sessionToken.value).toBe('st-1')
    // Each ask comes 2 s after the last one ended, never sooner.
    for (let i = 1; i <= polls; i++) {
      await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS - 1)
      expect(run.polls).toHaveLength(i - 1)
      await vi.advanceTimersByTimeAsync(1)
      expect(run.polls).toHaveLength(i)
    }
    await done
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 3)
    expect(run.polls).toHaveLength(polls)
    expect(run.polls.every((token) => token === 'st-1')).toBe(true)
    expect(run.login.polling.value).toBe(false)
    expect(run.login.sessionToken.value).toBeNull()
    expect(run.last()).toEqual(message)
    expect(run.signIn.mock.calls).toEqual(outcome.home ? [[TOKENS]] : [])
    expect(run.finished).toEqual(outcome.finish ? [outcome.finish] : [])
  })

  it('300 pending answers end with the time-out, about ten minutes after the link opened', async () => {
    const run = fakeLogin([])
    const done = run.login.start()
    await vi.advanceTimersByTimeAsync(MAX_POLLS * POLL_INTERVAL_MS - 1)
    expect(run.login.polling.value).toBe(true)
    await vi.advanceTimersByTimeAsync(1)
    await done
    expect(run.polls).toHaveLength(MAX_POLLS)
    expect(run.last()).toEqual([T.timedOut, true])
    expect(run.login.polling.value).toBe(false)
  })

  it('a press while starting or polling does nothing', async () => {
    let answerSession!: (value: unknown) => void
    const run = fakeLogin([])
    const login = createTelegramSignIn({
      requestSession: () => new Promise((resolve) => (answerSession = resolve)) as never,
      requestStatus: async () => ({ status: 'pending' }),
      openUrl: run.openUrl,
      signIn: run.signIn,
    })
    void login.start()
    expect(login.starting.value).toBe(true)
    await login.start()
    answerSession(SESSION)
    await vi.advanceTimersByTimeAsync(0)
    expect(login.starting.value).toBe(false)
    expect(login.polling.value).toBe(true)
    await login.start()
    expect(run.openUrl).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['an error reply (no data)', { session: undefined }],
    ['a reply without a deep link', { session: { session_token: 'x' } }],
    ['a rejected request', { session: 'reject' }],
    ['a refused link', { openUrl: () => Promise.reject(new Error('Not allowed to open url')) }],
  ])('%s ends the start with its message and no flag set', async (_, over) => {
    const run = fakeLogin([], over)
    await run.login.start()
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 2)
    expect(run.last()).toEqual([T.startFailed, true])
    expect(run.polls).toHaveLength(0)
    expect([run.login.starting.value, run.login.polling.value]).toEqual([false, false])
    // A new press starts afresh.
    expect(run.messages[0]).toEqual([null, false])
  })

  it('a sign-in that fails after "authorized" shows the fallback text', async () => {
    const run = fakeLogin([{ status: 'authorized', tokens: TOKENS }], { signIn: () => Promise.reject(new TypeError('Failed to fetch')) })
    const done = run.login.start()
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS)
    await done
    expect(run.last()).toEqual([T.signInFailed, true])
    expect(run.login.polling.value).toBe(false)
  })

  it('outlives the page: with no page shown the answer still signs in', async () => {
    const run = fakeLogin([{ status: 'authorized', tokens: TOKENS }])
    const page = { message: vi.fn(), finishSignUp: vi.fn() }
    run.login.attach(page)
    const done = run.login.start()
    await vi.advanceTimersByTimeAsync(0)
    run.login.detach(page)
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS)
    await done
    expect(run.signIn).toHaveBeenCalledWith(TOKENS)
    expect(page.message).toHaveBeenCalledTimes(2) // cleared, then "Открываем Telegram..."
  })
})
