import { effectScope } from 'vue'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeApi, freshFakeApi, type PendingCall } from '@/test-support/fakeApi'
import type { TagRecord } from '@/core/api/types'
import { useAdminToast } from '../toast'
import { useAdminUploadWizard } from './adminUploadWizard'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

const { toasts } = useAdminToast()
const lastToast = () => toasts.value.at(-1)
const tag: TagRecord = { id: 7, name: 'trap', category: 'genre' }
let scope: ReturnType<typeof effectScope>

async function flush() {
  for (let i = 0; i < 20; i++) await Promise.resolve()
}

const open = (path?: string) => fakeApi.current.open(path)

function wizard(packId: string | null = 'pack-9') {
  const w = scope.run(() => useAdminUploadWizard())!
  w.packId.value = packId
  return w
}

beforeEach(() => {
  vi.useFakeTimers()
  freshFakeApi()
  scope = effectScope()
})
afterEach(() => {
  scope.stop()
  vi.runOnlyPendingTimers()
  vi.useRealTimers()
})

describe('admin upload wizard', () => {
  it.each<[string, (c: PendingCall) => Promise<void>, string]>([
    ['a refusal', (c) => c.fail(409, { detail: 'exists' }), 'Error: exists'],
    ['an empty reply', (c) => c.ok(undefined), 'Error: Ошибка создания пака'],
    ['no answer', (c) => c.drop(), 'TypeError: Failed to fetch'],
  ])('creation: one request for a double click, a draft asked for, %s toasted and step 1 kept', async (_, answer, text) => {
    const w = wizard(null)
    w.title.value = '  Drums '
    const first = w.createPack()
    void w.createPack()
    await flush()
    const calls = open('/api/v1/admin/sample-packs')
    expect(calls).toHaveLength(1)
    expect(calls[0].init.body).toEqual({ title: 'Drums', description: null, create_as_draft: true })
    await answer(calls[0])
    await first
    expect([w.step.value, w.creating.value, lastToast()?.message]).toEqual([1, false, text])
  })

  it.each([
    ['  trap ', { q: 'trap', limit: 30, page: 1 }],
    ['   ', { limit: 30, page: 1 }],
  ])('tag search for %j asks the service for %j', async (typed, query) => {
    const w = wizard()
    w.tagSearch.tagQuery.value = typed
    vi.advanceTimersByTime(280)
    await flush()
    expect(open('/api/v1/admin/tags')[0].init.params?.query).toEqual(query)
  })

  it('a refused tag addition toasts and leaves the chips; an accepted one adds the chip and says so', async () => {
    const w = wizard()
    const refused = w.chooseTag(tag)
    await flush()
    await open('/api/v1/admin/sample-packs/pack-9/tags/7')[0].fail(400, {})
    await refused
    expect([w.list.packTags.value, lastToast()?.message]).toEqual([[], 'Ошибка'])
    const accepted = w.chooseTag(tag)
    await flush()
    await open('/api/v1/admin/sample-packs/pack-9/tags/7')[0].ok(null)
    await accepted
    expect(w.list.packTags.value).toEqual([tag])
    expect(lastToast()).toMatchObject({ message: 'Тег «trap» добавлен ко всем семплам', type: 'ok' })
  })

  it('publication: a refusal toasts and leaves the button, success marks the pack published', async () => {
    const w = wizard()
    const refused = w.publishPack()
    await flush()
    const [call] = open('/api/v1/admin/sample-packs/pack-9')
    expect([call.method, call.init.body]).toEqual(['PATCH', { moderation_status: 'approved' }])
    await call.fail(403, { detail: 'Нельзя' })
    await refused
    expect([w.published.value, w.publishing.value, lastToast()?.message]).toEqual([false, false, 'Нельзя'])
    const accepted = w.publishPack()
    await flush()
    await open('/api/v1/admin/sample-packs/pack-9')[0].ok({})
    await accepted
    expect([w.published.value, lastToast()?.message]).toEqual([true, 'Пак опубликован'])
  })
})
