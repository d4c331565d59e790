import { adminNavigation, mainNavigation } from './navigation'

const legalTitles: Record<string, string> = {
  '/legal/privacy': 'Политика конфиденциальности',
  '/legal/disclaimer': 'Отказ от ответственности',
  '/legal/copyright': 'Авторские права',
  '/legal/terms': 'Пользовательское соглашение',
}

/** The header's title for a path, first match wins; null shows none. */
export function pageTitle(path: string): string | null {
  const item = mainNavigation.find((i) => i.url === path) ?? adminNavigation.find((i) => i.url === path)
  if (item) return item.title
  if (path.startsWith('/sample-pack/')) return 'Сэмпл-пак'
  if (path in legalTitles) return legalTitles[path]
  if (path.startsWith('/me/')) {
    if (path.includes('partnership')) return 'Партнёрство'
    if (/^\/me\/packs\/[^/]+$/.test(path)) return 'Мой пак'
    return 'Мои паки'
  }
  if (path.startsWith('/moderation')) return 'Модерация'
  return null
}
