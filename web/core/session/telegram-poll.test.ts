import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { pollTelegramLogin } from './telegram-poll'
import type { TelegramLoginStatus } from '@/core/api/types'

const tokens = { access_token: 'a', refresh_token: 'r' }
type Answer = TelegramLoginStatus | 'fail' | null

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('pollTelegramLogin', () => {
  const cases: Array<{ name: string; answers: Answer[]; expiresIn?: number | null; result: boolean; polls: number; authorized: number }> = [
    {
      name: 'linked keeps polling until authorized',
      answers: [{ status: 'pending' }, { status: 'linked', telegram_linked_account_id: 'tg-1' }, { status: 'authorized', tokens }],
      result: true,
      polls: 3,
      authorized: 1,
    },
    { name: 'expired stops', answers: [{ status: 'pending' }, { status: 'expired' }], result: false, polls: 2, authorized: 0 },
    { name: 'not_found stops', answers: [{ status: 'not_found' }], result: false, polls: 1, authorized: 0 },
    {
      name: 'failed requests and authorized without tokens poll on',
      answers: ['fail', null, { status: 'authorized' }, { status: 'authorized', tokens }],
      result: true,
      polls: 4,
      authorized: 1,
    },
    { name: 'times out after expires_in', answers: [], expiresIn: 6, result: false, polls: 3, authorized: 0 },
    { name: 'times out after 600 s when expires_in is absent', answers: [], expiresIn: null, result: false, polls: 300, authorized: 0 },
  ]

  it.each(cases)('$name', async ({ answers, expiresIn, result, polls, authorized }) => {
    const queue = [...answers]
    const check = vi.fn(async () => {
      const next = queue.length ? queue.shift()! : { status: 'pending' as const }
      if (next === 'fail') throw new Error('network')
      return next
    })
    const onAuthorized = vi.fn()
    const done = pollTelegramLogin({ check, expiresIn, onAuthorized })
    let settled: boolean | undefined
    void done.then((r) => (settled = r))
    await vi.advanceTimersByTimeAsync(2000 * polls)
    expect(settled).toBe(result)
    expect(check).toHaveBeenCalledTimes(polls)
    expect(onAuthorized).toHaveBeenCalledTimes(authorized)
    // Nothing more happens once settled.
    await vi.advanceTimersByTimeAsync(20_000)
    expect(check).toHaveBeenCalledTimes(polls)
  })

  it('ignores a decisive answer that arrives after the first one', async () => {
    const slow: Array<(s: TelegramLoginStatus) => void> = []
    const check = vi.fn(() => new Promise<TelegramLoginStatus>((resolve) => slow.push(resolve)))
    const onAuthorized = vi.fn()
    const done = pollTelegramLogin({ check, expiresIn: 60, onAuthorized })
    await vi.advanceTimersByTimeAsync(4000) // two polls in flight
    slow[1]({ status: 'expired' })
    slow[0]({ status: 'authorized', tokens })
    await expect(done).resolves.toBe(false)
    expect(onAuthorized).not.toHaveBeenCalled()
  })
})
