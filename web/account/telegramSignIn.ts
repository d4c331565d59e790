// Signing in through the service's Telegram bot: ask for a login session,
// open the bot's deep link, then ask for its status every 2 s (each ask 2 s
// after the last one ended) until the bot reports an outcome. The attempt
// belongs to the app, not to the page: it runs on when the page is left,
// an "authorized" answer still signs in, and a page shown again sees it.
import { ref } from 'vue'
import type { TelegramLoginSession, TelegramLoginStatus, TokenPair } from '@/core/api/types'

export const POLL_INTERVAL_MS = 2000
export const MAX_POLLS = 300

export const TELEGRAM_TEXTS = {
  startFailed: 'Не удалось начать авторизацию через Telegram. Попробуйте ещё раз.',
  opening: 'Открываем Telegram...',
  noTokens: 'Telegram авторизация не вернула токены. Попробуйте ещё раз.',
  linked: 'Введите email и пароль для завершения регистрации.',
  noLinkedId: 'Не удалось получить идентификатор Telegram для регистрации.',
  expired: 'Сессия Telegram истекла. Попробуйте ещё раз.',
  unknown: 'Неизвестный статус Telegram авторизации.',
  timedOut: 'Время ожидания Telegram авторизации истекло. Попробуйте ещё раз.',
  signInFailed: 'Произошла ошибка',
} as const

export interface TelegramSignInDeps {
  /** GET of a login session; may reject (network). */
  requestSession: () => Promise<TelegramLoginSession | null | undefined>
  /** GET of the session's status; may reject (network). */
  requestStatus: (sessionToken: string) => Promise<TelegramLoginStatus | null | undefined>
  openUrl: (url: string) => Promise<void>
  /** Stores the tokens, loads the profile and goes home. */
  signIn: (tokens: TokenPair) => Promise<void>
  wait?: (ms: number) => Promise<void>
}

/** What the sign-in page shows of the attempt; whichever page is shown now. */
export interface TelegramSignInView {
  /** Null clears the message. */
  message: (text: string | null, isError?: boolean) => void
  /** The bot found a Telegram account without a user: finish the sign-up. */
  finishSignUp: (linkedAccountId: string | number) => void
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value)

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

export function createTelegramSignIn(deps: TelegramSignInDeps) {
  const starting = ref(false)
  const polling = ref(false)
  const sessionToken = ref<string | null>(null)
  let view: TelegramSignInView | null = null
  const wait = deps.wait ?? sleep

  const say = (text: string | null, isError = false) => view?.message(text, isError)

  const isTokenPair = (value: unknown): value is TokenPair =>
    isRecord(value) && typeof value.access_token === 'string' && typeof value.refresh_token === 'string'

  /** An answer that ended the polling. */
  async function handle(status: TelegramLoginStatus): Promise<void> {
    switch (status.status) {
      case 'authorized':
        if (!isTokenPair(status.tokens)) return say(TELEGRAM_TEXTS.noTokens, true)
        try {
          await deps.signIn(status.tokens)
        } catch (e) {
          console.warn('[account] Telegram sign-in not finished', e)
          say(TELEGRAM_TEXTS.signInFailed, true)
        }
        return
      case 'linked': {
        const id = status.telegram_linked_account_id
        if (id == null || id === '') return say(TELEGRAM_TEXTS.noLinkedId, true)
        view?.finishSignUp(id)
        return say(TELEGRAM_TEXTS.linked)
      }
      case 'expired':
        return say(TELEGRAM_TEXTS.expired, true)
      default:
        return say(TELEGRAM_TEXTS.unknown, true)
    }
  }

  /** One status ask; a failed or empty one counts as "pending". */
  async function ask(token: string): Promise<TelegramLoginStatus | null> {
    try {
      const status = await deps.requestStatus(token)
      if (!isRecord(status) || status.status === 'pending' || status.status === 'not_found') return null
      return status
    } catch {
      return null
    }
  }

  async function poll(token: string): Promise<void> {
    polling.value = true
    for (let round = 0; round < MAX_POLLS; round++) {
      await wait(POLL_INTERVAL_MS)
      const status = await ask(token)
      if (!status) continue
      polling.value = false
      sessionToken.value = null
      return handle(status)
    }
    polling.value = false
    sessionToken.value = null
    say(TELEGRAM_TEXTS.timedOut, true)
  }

  /** The Telegram button. Does nothing while an attempt is starting or polling. */
  async function start(): Promise<void> {
    if (starting.value || polling.value) return
    say(null)
    starting.value = true
    let session: TelegramLoginSession | null | undefined
    try {
      session = await deps.requestSession()
    } catch (e) {
      console.warn('[account] Telegram login session not started', e)
      session = null
    } finally {
      starting.value = false
    }
    if (!isRecord(session) || !session.session_token || !session.deep_link) {
      return say(TELEGRAM_TEXTS.startFailed, true)
    }
    sessionToken.value = session.session_token
    say(TELEGRAM_TEXTS.opening)
    try {
      await deps.openUrl(session.deep_link)
    } catch (e) {
      // The bot was never reached: asking for the status would only wait ten minutes.
      console.warn('[account] Telegram link not opened', e)
      sessionToken.value = null
      return say(TELEGRAM_TEXTS.startFailed, true)
    }
    await poll(session.session_token)
  }

  return {
    starting,
    polling,
    sessionToken,
    start,
    /** The page now shown takes the attempt's messages. */
    attach(next: TelegramSignInView) {
      view = next
    },
    detach(gone: TelegramSignInView) {
      if (view === gone) view = null
    },
  }
}

export type TelegramSignIn = ReturnType<typeof createTelegramSignIn>
