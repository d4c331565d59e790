import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { h } from 'vue'
import { TooltipProvider } from 'reka-ui'
import { clearTokens, setTokens } from '@/core/api/tokens'
import type { UserRecord } from '@/core/api/types'
import { freshFakeApi } from '@/test-support/fakeApi'
import { sampleRecord } from '@/catalogue/fixtures'
import { useSessionStore } from '@/core/session'
import { memberSince, photoActions, profileInitials } from './profile'
import ProfilePage from './ProfilePage.vue'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

describe('what the profile derives', () => {
  it.each([
    ['ab', 'AB'],
    ['alice', 'AL'],
    ['я', 'Я'],
    ['', ''],
    [null, ''],
  ])('initials of %j: %j', (name, expected) => expect(profileInitials(name)).toBe(expected))

  it.each([
    ['2026-03-15T12:00:00Z', 'март 2026 г.'],
    ['2024-12-10T12:00:00Z', 'декабрь 2024 г.'],
    [undefined, ''],
    ['', ''],
    ['not a date', ''],
  ])('member since %j: %j', (createdAt, expected) => expect(memberSince(createdAt)).toBe(expected))

  it.each([
    ['https://x/a.png', { choose: 'Сменить фото', remove: true }],
    [null, { choose: 'Добавить фото', remove: false }],
    ['', { choose: 'Добавить фото', remove: false }],
  ])('photo buttons with %j', (url, expected) => expect(photoActions(url)).toEqual(expected))
})

const USER: UserRecord = { id: 'u1', email: 'ab@lirvat.test', username: 'ab', role: 'user', is_active: true, created_at: '2026-03-15T12:00:00Z' }
const page = (items: unknown[], total = items.length) => ({ items, page: 1, limit: 20, total, total_pages: 1 })

let wrapper: VueWrapper | null = null

async function openProfile(user: Partial<UserRecord> = {}) {
  const api = freshFakeApi()
  setTokens('A', 'R')
  const session = useSessionStore()
  session.user = { ...USER, ...user }
  wrapper = mount({ render: () => h(TooltipProvider, () => h(ProfilePage)) }, { attachTo: document.body, global: { stubs: { Asset: true } } })
  await flushPromises()
  return { api, session, wrapper }
}

const text = (w: VueWrapper, id: string) => w.get(`[data-testid="${id}"]`).text()

beforeEach(() => {
  setActivePinia(createPinia())
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  clearTokens()
  vi.restoreAllMocks()
})

describe('ProfilePage', () => {
  it('shows the user, and the tab counts only once each first page has answered', async () => {
    const { api, wrapper } = await openProfile()
    expect(text(wrapper, 'profile-name')).toBe('ab')
    expect(text(wrapper, 'profile-initials')).toBe('AB')
    expect(text(wrapper, 'profile-email')).toBe('ab@lirvat.test')
    expect(text(wrapper, 'profile-since')).toBe('С нами с март 2026 г.')
    expect(text(wrapper, 'photo-choose')).toBe('Добавить фото')
    expect(wrapper.find('[data-testid="photo-remove"]').exists()).toBe(false)
    expect(text(wrapper, 'telegram-link')).toBe('Привязать Telegram')
    // Both lists asked for at once.
    expect(api.open().map((c) => [c.path, c.init.params?.query])).toEqual([
      ['/api/v1/users/me/downloads', { page: 1, limit: 20 }],
      ['/api/v1/users/me/favorites', { page: 1, limit: 20 }],
    ])
    expect(wrapper.findAll('[data-testid="tab-count"]')).toHaveLength(0)
    await api.open('/api/v1/users/me/favorites')[0].ok(page([sampleRecord('f1')], 1))
    expect(wrapper.findAll('[data-testid="tab-count"]').map((c) => c.text())).toEqual(['1'])
    await api.open('/api/v1/users/me/downloads')[0].drop()
    await flushPromises()
    // A list that failed still ends its loading: empty text and a count.
    expect(wrapper.findAll('[data-testid="tab-count"]').map((c) => c.text())).toEqual(['0', '1'])
    expect(text(wrapper, 'profile-empty')).toBe('Вы ещё ничего не скачивали')
    await wrapper.get('[data-tab="favorites"]').trigger('click')
    expect(wrapper.find('[data-testid="profile-empty"]').exists()).toBe(false)
    expect(wrapper.find('[data-slot="asset-table"]').exists()).toBe(true)
  })

  it('with a picture: change and remove; removing brings back the initials', async () => {
    const { api, wrapper } = await openProfile({ avatar_url: 'http://127.0.0.1/a.png', avatar_path: 'avatars/u1/a' })
    expect(text(wrapper, 'photo-choose')).toBe('Сменить фото')
    await wrapper.get('[data-testid="photo-remove"]').trigger('click')
    expect(wrapper.get('[data-testid="photo-remove"]').attributes('disabled')).toBeDefined()
    await api.open('/api/v1/users/me/avatar')[0].empty(204)
    await flushPromises()
    expect(wrapper.find('[data-testid="photo-remove"]').exists()).toBe(false)
    expect(text(wrapper, 'photo-choose')).toBe('Добавить фото')
  })

  it.each([
    ['blanks only: nothing sent, editing goes on', '   ', 'Enter', null, true],
    ['Escape: nothing sent, the old name again', 'new', 'Escape', null, false],
    ['a name: trimmed and sent, editing ends', '  new name ', 'Enter', 'new name', false],
  ])('name edit, %s', async (_, typed, key, sent, stillEditing) => {
    const { api, wrapper } = await openProfile()
    await wrapper.get('[aria-label="Изменить имя"]').trigger('click')
    const input = wrapper.get('[data-testid="name-edit"] input')
    expect((input.element as HTMLInputElement).value).toBe('ab')
    await input.setValue(typed)
    await input.trigger('keydown', { key })
    await flushPromises()
    const patches = api.open('/api/v1/users/me').filter((c) => c.method === 'PATCH')
    expect(patches.map((c) => (c.init.body as { username: string }).username)).toEqual(sent ? [sent] : [])
    if (sent) {
      // A dropped request still ends the edit, with the old name shown.
      await patches[0].drop()
      await flushPromises()
    }
    expect(wrapper.find('[data-testid="name-edit"]').exists()).toBe(stillEditing)
    if (!stillEditing) expect(text(wrapper, 'profile-name')).toBe('ab')
  })

  it('a Telegram link flow that fails to start clears its button', async () => {
    const { api, wrapper } = await openProfile()
    await wrapper.get('[data-testid="telegram-link"]').trigger('click')
    expect(text(wrapper, 'telegram-link')).toBe('Ожидаем привязку…')
    await api.open('/api/v1/auth/telegram-auth-token')[0].drop()
    await flushPromises()
    expect(text(wrapper, 'telegram-link')).toBe('Привязать Telegram')
    expect(wrapper.get('[data-testid="telegram-link"]').attributes('disabled')).toBeUndefined()
  })

  it('a linked user sees "Telegram привязан"; without a token no Telegram line', async () => {
    const { wrapper, session } = await openProfile({ telegram_linked: true })
    expect(text(wrapper, 'telegram-linked')).toBe('Telegram привязан')
    clearTokens()
    await flushPromises()
    expect(session.hasToken).toBe(false)
    expect(wrapper.find('[data-testid="telegram-linked"]').exists()).toBe(false)
    expect(wrapper.find('[data-testid="telegram-link"]').exists()).toBe(false)
  })
})
