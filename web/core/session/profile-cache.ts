// The last loaded profile, kept briefly in local storage so a reload shows
// the user at once while the profile request runs.
import type { UserRecord } from '@/core/api/types'
import { persistedText } from '@/core/api/tokens'

export const USER_CACHE_KEY = 'user_profile_cache'
export const USER_CACHE_TTL_KEY = 'user_profile_cache_ttl'
export const CACHE_TTL_MS = 600_000

const cachedProfile = persistedText(USER_CACHE_KEY)
const cacheExpiry = persistedText(USER_CACHE_TTL_KEY)

export function isCacheValid(now = Date.now()): boolean {
  if (!cachedProfile.value || !cacheExpiry.value) return false
  const expiry = Number(cacheExpiry.value)
  return Number.isFinite(expiry) && now < expiry
}

/** The cached profile while the cache is valid; unreadable JSON counts as absent. */
export function readCache(now = Date.now()): UserRecord | null {
  if (!isCacheValid(now)) return null
  try {
    const user = JSON.parse(cachedProfile.value as string) as unknown
    return user && typeof user === 'object' ? (user as UserRecord) : null
  } catch {
    return null
  }
}

export function setCache(user: UserRecord, now = Date.now()): void {
  cachedProfile.value = JSON.stringify(user)
  cacheExpiry.value = String(now + CACHE_TTL_MS)
}

export function clearCache(): void {
  cachedProfile.value = null
  cacheExpiry.value = null
}
