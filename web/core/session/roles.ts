import type { Role, UserRecord } from '@/core/api/types'

export interface RoleFlags {
  isAdmin: boolean
  isArtist: boolean
  isModerator: boolean
  isPartner: boolean
}

/** A user without a role counts as "user". */
export function roleOf(user: Pick<UserRecord, 'role'> | null | undefined): Role | string {
  return user?.role || 'user'
}

/** What each area admits: creators (artist, partner, admin), moderation, partnership, admin. */
export function roleFlags(role: Role | string): RoleFlags {
  return {
    isAdmin: role === 'admin',
    isArtist: role === 'artist' || role === 'partner' || role === 'admin',
    isModerator: role === 'moderator' || role === 'admin',
    isPartner: role === 'partner' || role === 'admin',
  }
}
