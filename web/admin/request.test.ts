import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createFakeApi, type PendingCall } from '@/test-support/fakeApi'
import { kindAndMessage, useAdminRequest, type AdminRequestOptions } from './request'
import { useAdminToast } from './toast'

const { toasts } = useAdminToast()
const lastToast = () => toasts.value.at(-1)

beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  vi.runAllTimers()
  vi.useRealTimers()
})

type Answer = (call: PendingCall) => Promise<void>

describe('useAdminRequest', () => {
  it.each<[string, Answer, boolean, string | null]>([
    ['a reply', (c) => c.ok({ n: 1 }), true, null],
    ['an empty 204', (c) => c.empty(204), true, null],
    ['a refusal with a detail', (c) => c.fail(409, { detail: 'Занято' }), false, 'Занято'],
    ['a refusal with a list detail', (c) => c.fail(422, { detail: [{ msg: 'a' }, { msg: 'b' }] }), false, 'a, b'],
    ['an empty refusal', (c) => c.empty(500), false, 'Ошибка загрузки'],
    ['a network failure', (c) => c.drop(), false, 'Ошибка загрузки'],
  ])('after %s the flag is clear, ok=%s, toast %s', async (_, answer, ok, toastText) => {
    const api = createFakeApi()
    const request = useAdminRequest({ fallback: 'Ошибка загрузки' })
    const before = toasts.value.length
    const reply = request.run(() => api.client.GET('/x'))
    expect(request.busy.value).toBe(true)
    await answer(api.last())
    expect((await reply)?.ok).toBe(ok)
    expect(request.busy.value).toBe(false)
    if (toastText === null) expect(toasts.value).toHaveLength(before)
    else expect(lastToast()).toMatchObject({ message: toastText, type: 'err' })
  })

  it('drops a reply that a newer call has outdated, and stays busy until the newer one ends', async () => {
    const api = createFakeApi()
    const request = useAdminRequest({ fallback: 'Error' })
    const older = request.run(() => api.client.GET('/x'))
    const newer = request.run(() => api.client.GET('/x'))
    const before = toasts.value.length
    await api.calls[0].fail(500, { detail: 'late' })
    expect(await older).toBeNull()
    expect(toasts.value).toHaveLength(before)
    expect(request.busy.value).toBe(true)
    await api.calls[1].ok({ fresh: true })
    expect(await newer).toMatchObject({ ok: true, data: { fresh: true } })
    expect(request.busy.value).toBe(false)
  })

  it.each<[string, Partial<AdminRequestOptions>, Answer, string | null]>([
    ['kind and message of a refusal', { message: kindAndMessage }, (c) => c.fail(400, { detail: 'exists' }), 'Error: exists'],
    ['kind and fallback of a refusal', { message: kindAndMessage }, (c) => c.empty(500), 'Error: Ошибка создания пака'],
    ['kind of a network failure', { message: kindAndMessage }, (c) => c.drop(), 'TypeError: Failed to fetch'],
    ['a quiet 404', { quiet: (r) => r.status === 404 }, (c) => c.fail(404, { detail: 'none' }), null],
  ])('%s', async (_, options, answer, toastText) => {
    const api = createFakeApi()
    const request = useAdminRequest({ fallback: 'Ошибка создания пака', ...options })
    const before = toasts.value.length
    const reply = request.run(() => api.client.POST('/p'))
    await answer(api.last())
    await reply
    if (toastText === null) expect(toasts.value).toHaveLength(before)
    else expect(lastToast()?.message).toBe(toastText)
  })
})
