// Who is signed in and what they may do, plus their favourites and the
// server's download history. One instance per page load.
import { defineStore } from 'pinia'
import { computed, ref, type Ref } from 'vue'
import { apiClient } from '@/core/api/client'
import { accessToken, clearTokens, getAccessToken, setTokens } from '@/core/api/tokens'
import { uploadToSlot } from '@/core/api/upload'
import { openUrl } from '@/core/bridge'
import type {
  PagedList,
  SampleRecord,
  TelegramLoginSession,
  TelegramLoginStatus,
  TokenPair,
  UploadSlot,
  UserRecord,
} from '@/core/api/types'
import { clearCache, readCache, setCache } from './profile-cache'
import { roleFlags, roleOf } from './roles'
import { pollTelegramLogin } from './telegram-poll'

export const LIST_PAGE_SIZE = 20
export const SIGN_IN_FAILED = 'Неверный email или пароль'
export const SIGN_UP_FAILED = 'Ошибка регистрации'
export const TELEGRAM_SIGN_IN_FAILED = 'Не удалось войти через Telegram'

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value)

export const useSessionStore = defineStore('session', () => {
  const user = ref<UserRecord | null>(null)
  const isLoading = ref(false)
  const error = ref<string | null>(null)
  const isInitialized = ref(false)
  const favorites = ref<SampleRecord[]>([])
  const favoritesPage = ref(1)
  const favoritesTotal = ref(0)
  const downloads = ref<SampleRecord[]>([])
  const downloadsPage = ref(1)
  const downloadsTotal = ref(0)

  const hasToken = computed(() => Boolean(accessToken.value))
  const loggedIn = computed(() => hasToken.value && user.value !== null)
  const role = computed(() => roleOf(user.value))
  const flags = computed(() => roleFlags(role.value))
  const isAdmin = computed(() => flags.value.isAdmin)
  const isArtist = computed(() => flags.value.isArtist)
  const isModerator = computed(() => flags.value.isModerator)
  const isPartner = computed(() => flags.value.isPartner)
  const telegramLinked = computed(() => user.value?.telegram_linked ?? false)

  let initRun: Promise<void> | null = null

  /** Cached profile first, then the fresh one; a guard may call it while the shell's call runs. */
  function init(): Promise<void> {
    initRun ??= (async () => {
      const cached = readCache()
      if (cached) user.value = cached
      if (getAccessToken()) {
        // Offline at start: keep the cached user and let the guards decide.
        await loadProfile().catch((e) => console.warn('[session] profile not loaded', e))
      }
      isInitialized.value = true
    })().finally(() => {
      initRun = null
    })
    return initRun
  }

  async function loadProfile(): Promise<void> {
    if (!getAccessToken()) return
    const { data } = await apiClient.GET<UserRecord>('/api/v1/users/me')
    if (!isRecord(data)) return
    user.value = data as unknown as UserRecord
    setCache(user.value)
  }

  /** Runs one sign-in or sign-up request with the loading flag and error text set around it. */
  async function busy<T>(run: () => Promise<T>): Promise<T> {
    isLoading.value = true
    error.value = null
    try {
      return await run()
    } finally {
      isLoading.value = false
    }
  }

  async function signInWith(pair: TokenPair): Promise<void> {
    setTokens(pair.access_token, pair.refresh_token)
    await loadProfile()
  }

  const isTokenPair = (data: unknown): data is TokenPair =>
    isRecord(data) && typeof data.access_token === 'string' && typeof data.refresh_token === 'string'

  async function login(email: string, password: string): Promise<boolean> {
    const { data } = await busy(() => apiClient.POST<TokenPair>('/api/v1/auth/signin', { body: { email, password } }))
    if (!isTokenPair(data)) {
      error.value = SIGN_IN_FAILED
      return false
    }
    await signInWith(data)
    return true
  }

  async function register(
    email: string,
    password: string,
    username: string,
    telegramLinkedAccountId?: string | number | null,
  ): Promise<boolean> {
    const body: Record<string, unknown> = { email, password, username }
    if (telegramLinkedAccountId != null) body.telegram_linked_account_id = telegramLinkedAccountId
    const { data, error: failure } = await busy(() => apiClient.POST('/api/v1/auth/signup', { body }))
    if (failure !== undefined || data === undefined) {
      error.value = SIGN_UP_FAILED
      return false
    }
    return true
  }

  async function loginWithTelegram(
    loginBody: Record<string, unknown>,
    allowSignup = false,
  ): Promise<{ ok: boolean; needSignup?: boolean }> {
    const { data } = await busy(() =>
      apiClient.POST<TokenPair>('/api/v1/auth/telegram-signin', { body: loginBody }),
    )
    if (isTokenPair(data)) {
      await signInWith(data)
      return { ok: true }
    }
    if (allowSignup) return { ok: false, needSignup: true }
    error.value = TELEGRAM_SIGN_IN_FAILED
    return { ok: false }
  }

  async function linkTelegram(linkBody: Record<string, unknown>): Promise<string | null> {
    const { data } = await apiClient.POST<{ linked_account_id?: string | number | null }>(
      '/api/v1/auth/telegram-link',
      { body: linkBody },
    )
    const id = isRecord(data) ? data.linked_account_id : null
    return id == null ? null : String(id)
  }

  async function startTelegramLinkFlow(): Promise<boolean> {
    const { data: session } = await apiClient.GET<TelegramLoginSession>('/api/v1/auth/telegram-auth-token')
    if (!isRecord(session) || !session.deep_link || !session.session_token) return false
    await openUrl(session.deep_link)
    return pollTelegramLogin({
      expiresIn: session.expires_in,
      check: async () =>
        (
          await apiClient.GET<TelegramLoginStatus>('/api/v1/auth/telegram-auth-status', {
            params: { query: { session_token: session.session_token } },
          })
        ).data,
      onAuthorized: signInWith,
    })
  }

  async function updateUsername(username: string): Promise<boolean> {
    const { data } = await apiClient.PATCH<UserRecord>('/api/v1/users/me', { body: { username } })
    if (!isRecord(data)) return false
    user.value = data
    return true
  }

  async function uploadAvatar(file: File): Promise<boolean> {
    const { data: slot } = await apiClient.POST<UploadSlot>('/api/v1/users/me/avatar/upload-url')
    if (!isRecord(slot) || !slot.upload_url || !slot.object_key) return false
    if (!(await uploadToSlot(slot, file))) return false
    const { data } = await apiClient.POST<UserRecord>('/api/v1/users/me/avatar', {
      body: { object_key: slot.object_key },
    })
    if (!isRecord(data)) return false
    user.value = data
    return true
  }

  async function deleteAvatar(): Promise<boolean> {
    const { response } = await apiClient.DELETE('/api/v1/users/me/avatar')
    if (!response.ok) return false
    if (user.value) user.value = { ...user.value, avatar_path: null, avatar_url: null }
    return true
  }

  /** Page 1 replaces the list, later pages append; a failure changes nothing. */
  async function loadListPage(
    path: string,
    page: number,
    list: Ref<SampleRecord[]>,
    pageField: Ref<number>,
    totalField: Ref<number>,
  ): Promise<void> {
    const { data } = await apiClient.GET<PagedList<SampleRecord>>(path, {
      params: { query: { page, limit: LIST_PAGE_SIZE } },
    })
    if (!isRecord(data)) return
    const items = data.items ?? []
    list.value = page === 1 ? items : [...list.value, ...items]
    pageField.value = data.page
    totalField.value = data.total
  }

  const fetchFavorites = (page = 1) =>
    loadListPage('/api/v1/users/me/favorites', page, favorites, favoritesPage, favoritesTotal)

  const fetchDownloads = (page = 1) =>
    loadListPage('/api/v1/users/me/downloads', page, downloads, downloadsPage, downloadsTotal)

  async function toggleFavorite(sampleId: string): Promise<void> {
    const records = [...favorites.value, ...downloads.value].filter((s) => s.id === sampleId)
    if (records.length === 0) return
    const favourite = records[0].is_favorite
    const path = '/api/v1/samples/{sample_id}/favorite'
    const init = { params: { path: { sample_id: sampleId } } }
    const { response } = favourite ? await apiClient.DELETE(path, init) : await apiClient.POST(path, init)
    if (!response.ok) return
    for (const record of records) record.is_favorite = !favourite
  }

  function logout(): void {
    clearTokens()
    user.value = null
    favorites.value = []
    favoritesPage.value = 1
    favoritesTotal.value = 0
    downloads.value = []
    downloadsPage.value = 1
    downloadsTotal.value = 0
    clearCache()
  }

  return {
    user,
    isLoading,
    error,
    isInitialized,
    favorites,
    favoritesPage,
    favoritesTotal,
    downloads,
    downloadsPage,
    downloadsTotal,
    hasToken,
    loggedIn,
    role,
    isAdmin,
    isArtist,
    isModerator,
    isPartner,
    telegramLinked,
    init,
    loadProfile,
    login,
    register,
    loginWithTelegram,
    linkTelegram,
    startTelegramLinkFlow,
    updateUsername,
    uploadAvatar,
    deleteAvatar,
    fetchFavorites,
    fetchDownloads,
    toggleFavorite,
    logout,
  }
})
