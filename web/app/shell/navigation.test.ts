import { describe, expect, it } from 'vitest'
import { roleFlags } from '@/core/session'
import type { Role } from '@/core/api/types'
import { adminNavigation, isNavItemActive, mainNavigation, visibleNavItems, type NavAccess } from './navigation'

const signedOut: NavAccess = {
  hasToken: false,
  isDesktopShell: false,
  isAdmin: false,
  isArtist: false,
  isModerator: false,
  isPartner: false,
}
const asRole = (role: Role, desktop = false): NavAccess => ({
  ...roleFlags(role),
  hasToken: true,
  isDesktopShell: desktop,
})
const titles = (access: NavAccess) => visibleNavItems(mainNavigation, access).map((i) => i.title)
const adminTitles = (access: NavAccess) => visibleNavItems(adminNavigation, access).map((i) => i.title)

const PUBLIC = ['Главная', 'Поиск', 'Паки']
const ACCOUNT = [...PUBLIC, 'Избранное', 'Профиль']
const ADMIN = ['Загрузить', 'Статистика', 'Семплы', 'Паки', 'Теги', 'Пользователи', 'Воркер']
const DESKTOP_ADMIN = ['Загрузить', 'Статистика', 'Telegram-сводка', 'Семплы', 'Паки', 'Теги', 'Пользователи', 'Воркер']
const DESKTOP = [...ACCOUNT, 'Загрузки']

describe('navigation visibility', () => {
  it.each([
    { name: 'signed out, browser', access: signedOut, main: PUBLIC, admin: [] },
    { name: 'signed out, desktop', access: { ...signedOut, isDesktopShell: true }, main: [...PUBLIC, 'Загрузки'], admin: [] },
    // A stored token whose profile is still loading: account items show, roles are not known yet.
    { name: 'token, profile loading', access: { ...signedOut, hasToken: true }, main: ACCOUNT, admin: [] },
    { name: 'user', access: asRole('user'), main: ACCOUNT, admin: [] },
    { name: 'artist', access: asRole('artist'), main: ACCOUNT, admin: [] },
    { name: 'moderator', access: asRole('moderator'), main: ACCOUNT, admin: [] },
    { name: 'partner', access: asRole('partner'), main: ACCOUNT, admin: [] },
    { name: 'admin, browser', access: asRole('admin'), main: ACCOUNT, admin: ADMIN },
    // The window has no address bar: each role area gets an item there, and only there.
    { name: 'user, desktop', access: asRole('user', true), main: DESKTOP, admin: [] },
    { name: 'artist, desktop', access: asRole('artist', true), main: [...DESKTOP, 'Мои паки'], admin: [] },
    { name: 'moderator, desktop', access: asRole('moderator', true), main: [...DESKTOP, 'Модерация'], admin: [] },
    { name: 'partner, desktop', access: asRole('partner', true), main: [...DESKTOP, 'Мои паки', 'Партнёрство'], admin: [] },
    {
      name: 'admin, desktop',
      access: asRole('admin', true),
      main: [...DESKTOP, 'Мои паки', 'Партнёрство', 'Модерация'],
      admin: DESKTOP_ADMIN,
    },
  ])('$name', ({ access, main, admin }) => {
    expect(titles(access)).toEqual(main)
    expect(adminTitles(access)).toEqual(admin)
  })
})

describe('active item', () => {
  it.each([
    { url: '/admin/packs', path: '/admin/packs', active: true },
    { url: '/admin/packs', path: '/admin/packs/5', active: false },
    { url: '/', path: '/search', active: false },
    { url: '/packs', path: '/admin/packs', active: false },
  ])('$url on $path: $active', ({ url, path, active }) => {
    const item = [...mainNavigation, ...adminNavigation].find((i) => i.url === url)!
    expect(isNavItemActive(item, path)).toBe(active)
  })
})
