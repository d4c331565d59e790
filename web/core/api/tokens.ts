// The two tokens live in local storage as raw text; null removes the key.
// useStorage also follows changes other windows of the origin make, but only
// when their storage event arrives: storedTokens reads what is there now.
import { useStorage } from '@vueuse/core'

export const ACCESS_TOKEN_KEY = 'access_token'
export const REFRESH_TOKEN_KEY = 'refresh_token'

// The origin's storage, shared by every window of the app (absent outside a page).
const storage: Storage | undefined = globalThis.localStorage

/**
 * A persisted text holder: read once at load, written on change, null removes
 * the key. Writes reach storage at once, so another window reading it right
 * after (under the refresh lock) sees them.
 */
export function persistedText(key: string) {
  return useStorage<string | null>(key, null, storage, {
    flush: 'sync',
    serializer: { read: (raw) => raw, write: (value) => String(value) },
  })
}

export const accessToken = persistedText(ACCESS_TOKEN_KEY)
export const refreshToken = persistedText(REFRESH_TOKEN_KEY)

export function getAccessToken(): string | null {
  return accessToken.value || null
}

export function getRefreshToken(): string | null {
  return refreshToken.value || null
}

export function setTokens(access: string, refresh: string): void {
  accessToken.value = access
  refreshToken.value = refresh
}

export function clearTokens(): void {
  accessToken.value = null
  refreshToken.value = null
}

export function isAuthenticated(): boolean {
  return getAccessToken() !== null
}

export interface StoredTokens {
  access: string | null
  refresh: string | null
}

/** The pair as storage holds it this moment, another window's last write included. */
export function storedTokens(): StoredTokens {
  if (!storage) return { access: getAccessToken(), refresh: getRefreshToken() }
  return { access: storage.getItem(ACCESS_TOKEN_KEY) || null, refresh: storage.getItem(REFRESH_TOKEN_KEY) || null }
}
