import { describe, expect, it } from 'vitest'
import type { ApiResult } from '@/core/api/client'
import type { SamplePackRecord, UserRecord } from '@/core/api/types'
import { errorsJson, redistribute, shuffled } from './redistribution'

const user = (id: string): UserRecord => ({ id, email: `${id}@x`, username: id, is_active: true, created_at: '' })
const packs = (n: number): SamplePackRecord[] =>
  Array.from({ length: n }, (_, i) => ({ id: `p${i}`, title: `P${i}`, moderation_status: 'approved', created_at: '', created_by: 'src' }))

/** A small seeded generator, so the order is the same every run. */
function seeded(seed: number) {
  return () => {
    seed = (seed * 1103515245 + 12345) % 2 ** 31
    return seed / 2 ** 31
  }
}

const accepted = (): Promise<ApiResult<unknown>> => Promise.resolve({ data: {}, response: new Response(null, { status: 200 }) })

describe('shuffled', () => {
  it('swaps i with floor(random * (i + 1)) from the last index down', () => {
    // random 0 always: each i swaps with 0.
    expect(shuffled([1, 2, 3, 4], () => 0)).toEqual([2, 3, 4, 1])
    // random just below 1: each i stays.
    expect(shuffled([1, 2, 3, 4], () => 0.999)).toEqual([1, 2, 3, 4])
  })
})

describe('redistribute', () => {
  it('deals the shuffled packs round the recipients in order: 0, 3, 6 to A', async () => {
    const sent: Array<[string, string]> = []
    const random = seeded(7)
    const order = shuffled(packs(7), seeded(7))
    const outcome = await redistribute(packs(7), [user('A'), user('B'), user('C')], {
      assign: (packId, userId) => (sent.push([packId, userId]), accepted()),
      stopRequested: () => false,
      random,
    })
    expect(sent).toEqual(order.map((p, q) => [p.id, 'ABC'[q % 3]]))
    expect(sent.filter(([, to]) => to === 'A').map(([id]) => id)).toEqual([order[0].id, order[3].id, order[6].id])
    expect(outcome).toMatchObject({ ok: 7, fail: 0, done: 7, total: 7, errors: [] })
  })

  it('lets the request under way finish on a stop and sends no further one', async () => {
    let stop = false
    let sent = 0
    const outcome = await redistribute(packs(40), [user('A'), user('B')], {
      assign: () => {
        if (++sent === 11) stop = true
        return accepted()
      },
      stopRequested: () => stop,
    })
    expect(sent).toBe(11)
    expect([outcome.done, outcome.total, outcome.ok]).toEqual([11, 40, 11])
  })

  it('lists every refusal with its detail, the whole body, an empty refusal and a thrown error', async () => {
    const answers: Array<() => Promise<ApiResult<unknown>>> = [
      () => Promise.resolve({ error: { detail: 'Пользователь не найден' }, response: new Response(null, { status: 404 }) }),
      () => Promise.resolve({ error: { message: 'boom' } as never, response: new Response(null, { status: 500 }) }),
      () => Promise.resolve({ response: new Response(null, { status: 502 }) }),
      () => Promise.reject(new TypeError('Failed to fetch')),
    ]
    let n = 0
    const outcome = await redistribute(packs(4), [user('A'), user('B')], {
      assign: () => answers[n++](),
      stopRequested: () => false,
      random: () => 0.999,
    })
    expect([outcome.ok, outcome.fail, outcome.done]).toEqual([0, 4, 4])
    expect(outcome.errors.map((e) => e.error)).toEqual([
      'Пользователь не найден',
      '{"message":"boom"}',
      'HTTP 502',
      'TypeError: Failed to fetch',
    ])
    expect(outcome.errors[0]).toEqual({ pack_id: 'p0', title: 'P0', from_user_id: 'src', to_user_id: 'A', error: 'Пользователь не найден' })
  })

  it('writes the error file with two-space indent and keys in order', () => {
    const text = errorsJson([{ pack_id: 'p', title: 't', from_user_id: null, to_user_id: 'u', error: 'e' }])
    expect(text).toBe('[\n  {\n    "pack_id": "p",\n    "title": "t",\n    "from_user_id": null,\n    "to_user_id": "u",\n    "error": "e"\n  }\n]')
  })
})
