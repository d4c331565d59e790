import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { freshFakeApi } from '@/test-support/fakeApi'
import type { UserRecord } from '@/core/api/types'
import { useSessionStore } from '@/core/session'
import AdminUsersPage from './AdminUsersPage.vue'
import { useAdminToast } from './toast'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

const LIST = '/api/v1/admin/users'

const user = (name: string, extra: Partial<UserRecord> = {}): UserRecord => ({
  id: `u-${name}`,
  email: `${name}@lirvat.test`,
  username: name,
  role: 'user',
  is_active: true,
  created_at: '2026-03-05T10:00:00Z',
  ...extra,
})
const ADMIN = user('admin', { role: 'admin' })

let api: ReturnType<typeof freshFakeApi>
beforeEach(() => {
  vi.useFakeTimers()
  api = freshFakeApi()
  setActivePinia(createPinia())
  useSessionStore().user = ADMIN
})
afterEach(() => {
  vi.runOnlyPendingTimers()
  vi.useRealTimers()
})

const listCalls = () => api.calls.filter((c) => c.method === 'GET' && c.path === LIST)
const queryOf = (n: number) => (listCalls()[n].init.params as { query: Record<string, unknown> }).query
const lastToast = () => useAdminToast().toasts.value.at(-1)

async function mountPage(items: UserRecord[] = [ADMIN, user('bob')], total = items.length) {
  const wrapper = mount(AdminUsersPage, { attachTo: document.body })
  await listCalls()[0].ok({ items, total, page: 1, limit: 20 })
  await flushPromises()
  return wrapper
}

describe('AdminUsersPage', () => {
  it('loads after 350 ms of quiet typing, at once on a page change, and back to page 1 when typing on page 4', async () => {
    const wrapper = await mountPage([user('bob')], 130)
    expect(wrapper.get('[data-testid="users-subtitle"]').text()).toBe('130 пользователей зарегистрировано')
    expect(wrapper.findAll('[data-testid="users-pager"] button').map((b) => b.text())).toEqual(['‹', '1', '2', '3', '4', '5', '›'])
    expect(wrapper.get('[data-testid="users-pager"]').text()).toContain('Стр. 1 из 7')

    await wrapper.findAll('[data-testid="users-pager"] button').find((b) => b.text() === '4')!.trigger('click')
    await flushPromises()
    expect(queryOf(1)).toMatchObject({ page: 4, limit: 20 })
    await listCalls()[1].ok({ items: [user('dan')], total: 130, page: 4, limit: 20 })

    const search = wrapper.get('input')
    await search.setValue('b')
    await flushPromises()
    // The page goes back to 1 and loads at once; the text loads again after the pause.
    expect(queryOf(2)).toMatchObject({ page: 1, q: 'b' })
    await search.setValue('bo ')
    vi.advanceTimersByTime(349)
    await flushPromises()
    expect(listCalls()).toHaveLength(3)
    vi.advanceTimersByTime(1)
    await flushPromises()
    expect(listCalls()).toHaveLength(4)
    expect(queryOf(3)).toMatchObject({ page: 1, q: 'bo ' })
  })

  it('fills the list from the newest reply only', async () => {
    const wrapper = await mountPage([user('bob')], 45)
    await wrapper.findAll('[data-testid="users-pager"] button').find((b) => b.text() === '2')!.trigger('click')
    await wrapper.findAll('[data-testid="users-pager"] button').find((b) => b.text() === '3')!.trigger('click')
    await flushPromises()
    await listCalls()[2].ok({ items: [user('newest')], total: 45, page: 3, limit: 20 })
    await listCalls()[1].ok({ items: [user('older')], total: 45, page: 2, limit: 20 })
    await flushPromises()
    expect(wrapper.findAll('[data-user]').map((r) => r.attributes('data-user'))).toEqual(['newest@lirvat.test'])
  })

  it('bans with is_active false, toasts and reloads; a refusal toasts its detail and keeps the row', async () => {
    const wrapper = await mountPage()
    const bob = () => wrapper.get('[data-user="bob@lirvat.test"]')
    await bob().get('[data-testid="user-ban"]').trigger('click')
    const patch = api.open().find((c) => c.method === 'PATCH')!
    expect(patch.init).toMatchObject({ params: { path: { user_id: 'u-bob' } }, body: { is_active: false } })
    await patch.ok(user('bob', { is_active: false }))
    await flushPromises()
    expect(lastToast()).toMatchObject({ message: 'User banned', type: 'ok' })
    expect(listCalls()).toHaveLength(2)
    await listCalls()[1].ok({ items: [ADMIN, user('bob', { is_active: false })], total: 2, page: 1, limit: 20 })
    await flushPromises()
    expect(bob().get('[data-testid="user-status"]').text()).toBe('ЗАБАНЕН')
    expect(bob().get('[data-testid="user-ban"]').text()).toBe('Разбанить')

    await bob().get('[data-testid="user-ban"]').trigger('click')
    await api.open().find((c) => c.method === 'PATCH')!.fail(400, { detail: 'Нет' })
    await flushPromises()
    expect(lastToast()).toMatchObject({ message: 'Нет', type: 'err' })
    expect(listCalls()).toHaveLength(2)
  })

  it("a row's ban button is disabled while its request runs; another row's ban runs beside it and both count", async () => {
    const wrapper = await mountPage([ADMIN, user('bob'), user('cat')])
    const ban = (name: string) => wrapper.get(`[data-user="${name}@lirvat.test"] [data-testid="user-ban"]`)
    await ban('bob').trigger('click')
    await ban('bob').trigger('click')
    await ban('cat').trigger('click')
    await flushPromises()
    const patches = () => api.calls.filter((c) => c.method === 'PATCH')
    expect(patches().map((c) => (c.init.params as { path: { user_id: string } }).path.user_id)).toEqual(['u-bob', 'u-cat'])
    expect([ban('bob').attributes('disabled'), ban('cat').attributes('disabled')]).toEqual(['', ''])

    const before = useAdminToast().toasts.value.length
    await patches()[0].ok(user('bob', { is_active: false }))
    await patches()[1].ok(user('cat', { is_active: false }))
    await flushPromises()
    expect(useAdminToast().toasts.value.slice(before).map((t) => t.message)).toEqual(['User banned', 'User banned'])
    expect(ban('bob').attributes('disabled')).toBeUndefined()
  })

  it("disables the signed-in administrator's own select and ban button", async () => {
    const wrapper = await mountPage()
    const own = wrapper.get('[data-user="admin@lirvat.test"]')
    expect(own.get('[data-testid="user-ban"]').attributes('disabled')).toBeDefined()
    expect(own.get('[data-testid="user-role"]').attributes('disabled')).toBeDefined()
    expect(wrapper.get('[data-user="bob@lirvat.test"] [data-testid="user-ban"]').attributes('disabled')).toBeUndefined()
  })
})
