// The two tokens live in local storage as raw text; null removes the key.
// useStorage also follows changes other windows of the origin make.
import { useStorage } from '@vueuse/core'

export const ACCESS_TOKEN_KEY = 'access_token'
export const REFRESH_TOKEN_KEY = 'refresh_token'

/** A persisted text holder: read once at load, written on change, null removes the key. */
export function persistedText(key: string) {
  return useStorage<string | null>(key, null, undefined, {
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
