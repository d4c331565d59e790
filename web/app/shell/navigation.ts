import type { Component } from 'vue'
import {
  Activity,
  ChartColumn,
  Download,
  Handshake,
  Heart,
  House,
  Library,
  MessageSquare,
  Package,
  Search,
  ShieldCheck,
  Tag,
  Upload,
  User,
  Users,
} from 'lucide-vue-next'

export interface NavItem {
  title: string
  url: string
  icon: Component
  authOnly?: boolean
  desktopOnly?: boolean
  adminOnly?: boolean
  artistOnly?: boolean
  moderatorOnly?: boolean
  partnerOnly?: boolean
}

/** What the visibility flags are checked against. */
export interface NavAccess {
  hasToken: boolean
  isDesktopShell: boolean
  isAdmin: boolean
  isArtist: boolean
  isModerator: boolean
  isPartner: boolean
}

export const DOWNLOADS_URL = '/downloads'

export const mainNavigation: readonly NavItem[] = [
  { title: 'Главная', url: '/', icon: House },
  { title: 'Поиск', url: '/search', icon: Search },
  { title: 'Паки', url: '/packs', icon: Package },
  { title: 'Избранное', url: '/favourites', icon: Heart, authOnly: true },
  { title: 'Профиль', url: '/profile', icon: User, authOnly: true },
  { title: 'Загрузки', url: DOWNLOADS_URL, icon: Download, desktopOnly: true },
  // The window has no address bar: the role areas need an item there, a browser reaches them by address.
  { title: 'Мои паки', url: '/me/packs', icon: Library, artistOnly: true, desktopOnly: true },
  { title: 'Партнёрство', url: '/me/partnership', icon: Handshake, partnerOnly: true, desktopOnly: true },
  { title: 'Модерация', url: '/moderation', icon: ShieldCheck, moderatorOnly: true, desktopOnly: true },
]

export const ADMIN_GROUP_LABEL = 'Admin'

export const adminNavigation: readonly NavItem[] = [
  { title: 'Загрузить', url: '/admin/upload', icon: Upload, adminOnly: true },
  { title: 'Статистика', url: '/admin/stats', icon: ChartColumn, adminOnly: true },
  { title: 'Telegram-сводка', url: '/admin/telegram-stats', icon: MessageSquare, adminOnly: true, desktopOnly: true },
  { title: 'Семплы', url: '/admin/samples', icon: Package, adminOnly: true },
  { title: 'Паки', url: '/admin/packs', icon: Package, adminOnly: true },
  { title: 'Теги', url: '/admin/tags', icon: Tag, adminOnly: true },
  { title: 'Пользователи', url: '/admin/users', icon: Users, adminOnly: true },
  { title: 'Воркер', url: '/admin/worker', icon: Activity, adminOnly: true },
]

const requirements: ReadonlyArray<[keyof NavItem, keyof NavAccess]> = [
  ['authOnly', 'hasToken'],
  ['desktopOnly', 'isDesktopShell'],
  ['adminOnly', 'isAdmin'],
  ['artistOnly', 'isArtist'],
  ['moderatorOnly', 'isModerator'],
  ['partnerOnly', 'isPartner'],
]

/** Hidden when any of its flags is set and unmet. */
export function isNavItemVisible(item: NavItem, access: NavAccess): boolean {
  return requirements.every(([flag, need]) => !item[flag] || access[need])
}

export function visibleNavItems(items: readonly NavItem[], access: NavAccess): NavItem[] {
  return items.filter((item) => isNavItemVisible(item, access))
}

/** Exact match only: "/admin/packs" does not light up "/admin". */
export function isNavItemActive(item: NavItem, path: string): boolean {
  return item.url === path
}
