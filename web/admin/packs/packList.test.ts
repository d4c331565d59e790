import { beforeEach, describe, expect, it, vi } from 'vitest'
import { freshFakeApi } from '@/test-support/fakeApi'
import type { SamplePackRecord } from '@/core/api/types'
import { COVER_LOOKUPS_AT_ONCE, usePackList } from './packList'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

let api: ReturnType<typeof freshFakeApi>
beforeEach(() => {
  api = freshFakeApi()
})

const COVER_PATH = '/api/v1/sample-packs/{pack_id}'
const packsWithoutUrl = (n: number): SamplePackRecord[] =>
  Array.from({ length: n }, (_, i) => ({
    id: `p${i}`,
    title: `P${i}`,
    cover_path: `covers/p${i}.webp`,
    moderation_status: 'approved',
    created_at: '2026-01-01T00:00:00Z',
  }))

describe('cover look-up', () => {
  it('keeps at most six look-ups in flight and a failed one leaves the placeholder', async () => {
    const list = usePackList()
    const received = packsWithoutUrl(12)
    list.packs.value = received
    const done = list.lookUpCovers(received)

    let answered = 0
    while (answered < received.length) {
      await Promise.resolve()
      const open = api.open(COVER_PATH)
      expect(open.length).toBeLessThanOrEqual(COVER_LOOKUPS_AT_ONCE)
      if (answered === 0) expect(open.length).toBe(COVER_LOOKUPS_AT_ONCE)
      const call = open[0]
      if (!call) continue
      const id = (call.init.params as { path: { pack_id: string } }).path.pack_id
      // Every third look-up fails, one by a refusal and one by no answer at all.
      if (id === 'p3') await call.fail(500, { detail: 'boom' })
      else if (id === 'p6') await call.drop()
      else await call.ok({ id, cover_url: `https://cdn/${id}.webp` })
      answered++
    }
    await done

    const urls = Object.fromEntries(list.packs.value.map((p) => [p.id, p.cover_url ?? null]))
    expect(urls.p0).toBe('https://cdn/p0.webp')
    expect(urls.p11).toBe('https://cdn/p11.webp')
    expect(urls.p3).toBeNull()
    expect(urls.p6).toBeNull()
    expect(list.lookingUp.value.size).toBe(0)
    list.dispose()
  })
})
