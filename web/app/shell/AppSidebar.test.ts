import { beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import { clearTokens, setTokens } from '@/core/api/tokens'
import type { UserRecord } from '@/core/api/types'
import { SidebarProvider } from '@/ui/sidebar'
import AppSidebar from './AppSidebar.vue'
import { useSessionStore } from './stores'

const env = vi.hoisted(() => ({ desktop: false, active: 0 }))

vi.mock('@/core/bridge', async (original) => ({
  ...(await original<typeof import('@/core/bridge')>()),
  get isDesktopShell() {
    return env.desktop
  },
}))
vi.mock('./stores', async (original) => ({
  ...(await original<typeof import('./stores')>()),
  useDownloadStore: () => ({ activeCount: env.active }),
}))

const user = (role: UserRecord['role']): UserRecord => ({
  id: 'u1',
  email: 'mila@lirvat.test',
  username: 'mila',
  role,
  is_active: true,
  created_at: '2024-01-01T00:00:00Z',
})

const Empty = defineComponent({ render: () => null })

async function mountSidebar(path = '/') {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', name: 'Home', component: Empty },
      { path: '/auth', name: 'Auth', component: Empty },
      { path: '/profile', name: 'Profile', component: Empty },
      { path: '/:rest(.*)*', component: Empty },
    ],
  })
  await router.push(path)
  const wrapper = mount(SidebarProvider, {
    slots: { default: () => h(AppSidebar) },
    global: { plugins: [router] },
  })
  await flushPromises()
  return wrapper
}

const menuTitles = (w: Awaited<ReturnType<typeof mountSidebar>>) =>
  w.findAll('[data-sidebar="menu-button"]:not([data-testid="nav-user"])').map((b) => b.text().replace(/\d+$/, '').trim())

describe('AppSidebar', () => {
  beforeEach(() => {
    setActivePinia(createPinia())
    localStorage.clear()
    clearTokens()
    env.desktop = false
    env.active = 0
  })

  it.each([
    { name: 'signed out', token: false, role: null, footer: 'sign-in' },
    { name: 'token, profile loading', token: true, role: null, footer: 'placeholder' },
    { name: 'signed in', token: true, role: 'artist', footer: 'account' },
  ] as const)('$name: footer shows $footer', async ({ token, role, footer }) => {
    if (token) setTokens('access', 'refresh')
    if (role) useSessionStore().user = user(role)
    const w = await mountSidebar()
    expect(w.find('[data-testid="account-loading"]').exists()).toBe(footer === 'placeholder')
    expect(w.find('[data-testid="nav-user"]').exists()).toBe(footer === 'account')
    expect(w.find('[data-testid="role-chip"]').exists()).toBe(footer === 'account')
    expect(w.findAll('a').some((a) => a.text() === 'Войти')).toBe(footer === 'sign-in')
    if (footer === 'account') expect(w.find('[data-testid="role-chip"]').text()).toBe('Автор')
  })

  it('shows the admin group to an administrator only', async () => {
    setTokens('access', 'refresh')
    useSessionStore().user = user('moderator')
    const w = await mountSidebar('/admin/tags')
    expect(w.find('[data-testid="admin-group"]').exists()).toBe(false)
    useSessionStore().user = user('admin')
    await nextTick()
    expect(w.find('[data-testid="admin-group"]').text()).toContain('Admin')
    const active = w.findAll('[data-active="true"]').map((b) => b.text())
    expect(active).toEqual(['Теги'])
  })

  it.each([
    { desktop: false, active: 3, item: false, badge: null },
    { desktop: true, active: 0, item: true, badge: null },
    { desktop: true, active: 3, item: true, badge: '3' },
  ])('desktop $desktop with $active active downloads', async ({ desktop, active, item, badge }) => {
    env.desktop = desktop
    env.active = active
    const w = await mountSidebar()
    expect(menuTitles(w).includes('Загрузки')).toBe(item)
    const shown = w.find('[data-testid="downloads-badge"]')
    expect(shown.exists() ? shown.text() : null).toBe(badge)
  })
})
