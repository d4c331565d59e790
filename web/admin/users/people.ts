// How a user's row is drawn: avatar address, fallback colour and initials,
// Telegram profile address, and the pager's buttons.
import type { UserRecord } from '@/core/api/types'

export const USER_PAGE_SIZE = 20
export const USER_SEARCH_DELAY_MS = 350
export const PAGER_BUTTONS = 5

export const ROLES = [
  { value: 'user', label: 'User', badge: 'bg-muted text-muted-foreground' },
  { value: 'artist', label: 'Artist', badge: 'bg-sky-500/20 text-sky-600 dark:text-sky-400' },
  { value: 'moderator', label: 'Moderator', badge: 'bg-violet-500/20 text-violet-600 dark:text-violet-400' },
  { value: 'partner', label: 'Partner', badge: 'bg-sky-500/20 text-sky-600 dark:text-sky-400' },
  { value: 'admin', label: 'Admin', badge: 'bg-amber-500/20 text-amber-600 dark:text-amber-400' },
] as const

export const AVATAR_COLOURS = [
  'bg-sky-500/20 text-sky-600 dark:text-sky-400',
  'bg-violet-500/20 text-violet-600 dark:text-violet-400',
  'bg-amber-500/20 text-amber-600 dark:text-amber-400',
  'bg-emerald-500/20 text-emerald-600 dark:text-emerald-400',
  'bg-pink-500/20 text-pink-600 dark:text-pink-400',
  'bg-orange-500/20 text-orange-600 dark:text-orange-400',
] as const

type Named = Pick<UserRecord, 'username' | 'email'>

/** The picture's address: `avatar_url`, else the path under the storage base joined by one "/", else null. */
export function avatarAddress(user: Pick<UserRecord, 'avatar_url' | 'avatar_path'>, storageBase: string): string | null {
  if (user.avatar_url) return user.avatar_url
  if (!user.avatar_path) return null
  return `${storageBase.replace(/\/$/, '')}/${user.avatar_path.replace(/^\//, '')}`
}

const shownName = (user: Named) => user.username || user.email || ''

/** Index into AVATAR_COLOURS: the UTF-16 code units of the name (else e-mail) summed, modulo 6. */
export function avatarColourIndex(user: Named): number {
  const text = shownName(user)
  let sum = 0
  for (let i = 0; i < text.length; i++) sum += text.charCodeAt(i)
  return sum % AVATAR_COLOURS.length
}

export function initials(user: Named): string {
  return (shownName(user).slice(0, 2) || '?').toUpperCase()
}

/** The messenger profile of a linked user name, without one leading "@"; null without a name. */
export function telegramProfile(username: string | null | undefined, profileBase: string): string | null {
  if (!username) return null
  return profileBase + encodeURIComponent(username.replace(/^@/, ''))
}

export const pageCount = (total: number, size: number) => Math.max(1, Math.ceil(total / size))

/** Buttons 1 to the smaller of 5 and the number of pages. */
export const pagerButtons = (pages: number) => Array.from({ length: Math.min(PAGER_BUTTONS, pages) }, (_, i) => i + 1)
