// Waiting for the user to confirm a Telegram login in the bot: a status
// request every 2 s until a decisive answer or the session's lifetime ends.
import type { TelegramLoginStatus, TokenPair } from '@/core/api/types'

export const POLL_INTERVAL_MS = 2000
export const DEFAULT_EXPIRES_IN_S = 600

export interface TelegramPollOptions {
  /** One status request; a rejection or null counts as "ask again". */
  check: () => Promise<TelegramLoginStatus | null | undefined>
  /** Seconds the session lives; 600 when absent. */
  expiresIn?: number | null
  /** Runs once for an "authorized" answer with tokens; the poll settles true after it. */
  onAuthorized: (tokens: TokenPair) => Promise<void> | void
}

/**
 * Resolves true once authorised, false on "expired", "not_found" or the end
 * of the lifetime. Requests may overlap; the first decisive answer wins and
 * later ones change nothing.
 */
export function pollTelegramLogin({ check, expiresIn, onAuthorized }: TelegramPollOptions): Promise<boolean> {
  return new Promise<boolean>((resolve, reject) => {
    let settled = false
    const stop = () => {
      settled = true
      clearInterval(timer)
      clearTimeout(deadline)
    }
    const tick = async () => {
      let status: TelegramLoginStatus | null | undefined
      try {
        status = await check()
      } catch {
        return
      }
      if (settled || !status) return
      if (status.status === 'authorized' && status.tokens) {
        stop()
        try {
          await onAuthorized(status.tokens)
          resolve(true)
        } catch (e) {
          reject(e)
        }
      } else if (status.status === 'expired' || status.status === 'not_found') {
        stop()
        resolve(false)
      }
    }
    const timer = setInterval(tick, POLL_INTERVAL_MS)
    const deadline = setTimeout(
      () => {
        if (settled) return
        stop()
        resolve(false)
      },
      (expiresIn ?? DEFAULT_EXPIRES_IN_S) * 1000,
    )
  })
}
