import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { freshFakeApi, type PendingCall } from '@/test-support/fakeApi'
import type { SamplePackRecord, UserRecord } from '@/core/api/types'
import { useAdminToast } from '../toast'
import { usePackBulk } from './bulk'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())
const saved: Array<{ name: string; text: string; type: string }> = []
vi.mock('@/core/saveBlob', () => ({
  saveBlob: (blob: Blob, name: string) => void blob.text().then((text) => saved.push({ name, text, type: blob.type })),
}))

let api: ReturnType<typeof freshFakeApi>
const { toasts, remove } = useAdminToast()
beforeEach(() => {
  api = freshFakeApi()
  saved.length = 0
  for (const t of toasts.value) remove(t.id)
  vi.stubGlobal('confirm', vi.fn(() => true))
})
afterEach(() => vi.unstubAllGlobals())

const user = (id: string): UserRecord => ({ id, email: `${id}@x`, username: id, is_active: true, created_at: '' })
const packs = (n: number, owner = 'u-src', from = 0): SamplePackRecord[] =>
  Array.from({ length: n }, (_, i) => ({
    id: `p${from + i}`,
    title: `P${from + i}`,
    moderation_status: 'approved',
    created_at: '2026-01-01T00:00:00Z',
    created_by: owner,
  }))

/** Answers every call as `answer` says until `work` settles. */
async function serve(work: Promise<unknown>, answer: (call: PendingCall) => Promise<void>) {
  let finished = false
  void work.finally(() => (finished = true))
  while (!finished) {
    const call = api.open()[0]
    if (call) await answer(call)
    else await new Promise((r) => setTimeout(r, 0))
  }
}

/** The pack list in pages of 100 out of `all`, page `failing` refused. */
const listing = (all: SamplePackRecord[], failing?: number) => (call: PendingCall) => {
  const { page, limit } = call.init.params!.query as { page: number; limit: number }
  if (page === failing) return call.fail(500, { detail: 'База недоступна' })
  return call.ok({ items: all.slice((page - 1) * limit, page * limit), page, limit, total: all.length })
}

const setup = (search = '') => {
  const changed = vi.fn()
  const bulk = usePackBulk({ searchText: ref(search), onChanged: changed, now: () => new Date('2026-03-06T01:00:00+03:00') })
  return { bulk, changed }
}
const shown = () => toasts.value.map((t) => [t.type, t.message])
const sent = (method: string) => api.calls.filter((c) => c.method === method)

describe('CSV export', () => {
  it('reads every page with the search text and saves one file', async () => {
    const { bulk } = setup('trap ')
    await serve(bulk.exportCsv(), listing(packs(150)))
    expect(sent('GET').map((c) => c.init.params!.query)).toEqual([
      { page: 1, limit: 100, q: 'trap ' },
      { page: 2, limit: 100, q: 'trap ' },
    ])
    await vi.waitFor(() => expect(saved).toHaveLength(1))
    expect(saved[0]).toMatchObject({ name: 'packs-2026-03-05.csv', type: 'text/csv;charset=utf-8' })
    expect(saved[0].text.split('\r\n')).toHaveLength(151)
    expect(shown()).toEqual([['ok', 'Выгружено 150 паков']])
    expect(bulk.exporting.value).toBe(false)
  })

  it.each([
    ['with a detail', { detail: 'База недоступна' }, 'База недоступна'],
    ['without one', {}, 'Ошибка выгрузки'],
  ])('stops at a failed page %s and saves nothing', async (_, body, message) => {
    const { bulk } = setup()
    await serve(bulk.exportCsv(), (call) => {
      const { page } = call.init.params!.query as { page: number }
      return page === 2 ? call.fail(500, body) : listing(packs(150))(call)
    })
    expect(saved).toEqual([])
    expect(shown()).toEqual([['err', message]])
  })
})

describe('recalculation of all packs', () => {
  it('counts the accepted requests and reports the refused ones', async () => {
    const { bulk } = setup()
    bulk.threshold.value = 0.5
    let posts = 0
    await serve(bulk.recalculateAll(), (call) => {
      if (call.method === 'GET') return listing(packs(3))(call)
      return ++posts === 2 ? call.fail(404, { detail: 'Пак не найден' }) : call.ok({ job_id: 'j' }, 202)
    })
    expect(window.confirm).toHaveBeenCalledWith('Пересчитать теги у всех паков? Порог: 0.50')
    expect(sent('POST').map((c) => c.init.params)).toEqual(
      ['p0', 'p1', 'p2'].map((id) => ({ path: { pack_id: id }, query: { global_thresh: 0.5 } })),
    )
    expect(shown()).toEqual([
      ['ok', 'Пересчёт запущен для 2 паков (порог 0.50)'],
      ['err', 'Ошибок: 1'],
    ])
  })

  it('sends nothing when declined or when a page fails', async () => {
    const { bulk } = setup()
    vi.mocked(window.confirm).mockReturnValueOnce(false)
    await bulk.recalculateAll()
    expect(api.calls).toEqual([])
    await serve(bulk.recalculateAll(), listing(packs(150), 2))
    expect(sent('POST')).toEqual([])
    expect(shown()).toEqual([['err', 'База недоступна']])
  })
})

describe('redistribution', () => {
  const ready = (n: number) => {
    const { bulk, changed } = setup()
    bulk.sources.value = [user('u-src')]
    bulk.sameAsSources.value = false
    bulk.recipients.value = [user('A'), user('B')]
    return { bulk, changed, all: [...packs(n), ...packs(5, 'u-other', 1000)] }
  }

  it('stops after the request under way and resets the list', async () => {
    const { bulk, changed, all } = ready(40)
    let patches = 0
    await serve(bulk.runRedistribution(), (call) => {
      if (call.method === 'GET') return listing(all)(call)
      if (++patches === 11) bulk.stopRequested.value = true
      return call.ok({})
    })
    expect(patches).toBe(11)
    expect(shown()).toEqual([['err', 'Остановлено: 11/40']])
    expect(bulk.result.value).toEqual({ ok: 11, fail: 0 })
    expect(changed).toHaveBeenCalledOnce()
    expect(bulk.running.value).toBe(false)
  })

  it('reports a run in which every request is refused', async () => {
    const { bulk, all } = ready(3)
    await serve(bulk.runRedistribution(), (call) =>
      call.method === 'GET' ? listing(all)(call) : call.fail(404, { detail: 'Пользователь не найден' }),
    )
    expect(shown()).toEqual([['err', '0 ок · 3 ошибок · всего 3']])
    expect(bulk.errors.value.map((e) => e.pack_id).sort()).toEqual(['p0', 'p1', 'p2'])
  })

  it('sends no reassignment when a page fails or the sources own nothing', async () => {
    const { bulk, changed } = ready(150)
    await serve(bulk.runRedistribution(), listing(packs(150), 2))
    expect(sent('PATCH')).toEqual([])
    expect(shown()).toEqual([['err', 'База недоступна']])

    await serve(bulk.runRedistribution(), listing(packs(3, 'u-other')))
    expect(sent('PATCH')).toEqual([])
    expect(shown().at(-1)).toEqual(['err', 'У выбранных пользователей нет паков'])
    expect(changed).not.toHaveBeenCalled()
  })

  it.each([
    [[], [], true, 'Выберите минимум 1 источника'],
    [['s'], [], true, 'Выберите минимум 2 получателя'],
    [['s'], ['a'], false, 'Выберите минимум 2 получателя'],
  ])('refuses sources %j, recipients %j, same %s before any request', async (src, to, same, message) => {
    const { bulk } = setup()
    bulk.sources.value = src.map(user)
    bulk.recipients.value = to.map(user)
    bulk.sameAsSources.value = same
    await bulk.runRedistribution()
    expect(api.calls).toEqual([])
    expect(shown()).toEqual([['err', message]])
  })
})
