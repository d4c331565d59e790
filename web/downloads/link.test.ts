import { describe, expect, it, vi } from 'vitest'
import { RequestTimeout } from '@/core/api/timeLimit'
import { LINK_FAILED, LinkFailure, requestRowLink } from './link'

const answer = vi.hoisted(() => ({ next: (): Promise<unknown> => Promise.resolve() }))

vi.mock('@/core/api/client', () => ({ apiClient: { GET: () => answer.next() } }))

describe("a queue row's link request", () => {
  it.each([
    ['a link', () => Promise.resolve({ data: { download_url: 'https://cdn.test/a' }, response: new Response(null) }), 'https://cdn.test/a'],
    ['no answer within the time limit', () => Promise.reject(new RequestTimeout('/x', 30)), new LinkFailure(LINK_FAILED)],
    ['an answer without a link', () => Promise.resolve({ data: {}, response: new Response(null) }), new LinkFailure(LINK_FAILED)],
    ['a network failure', () => Promise.reject(new TypeError('Load failed')), new TypeError('Load failed')],
  ])('%s', async (_, next, expected) => {
    answer.next = next
    const link = requestRowLink('s1', () => {})
    if (typeof expected === 'string') await expect(link).resolves.toBe(expected)
    else await expect(link).rejects.toEqual(expected)
  })
})
