// The one Telegram sign-in attempt of the app, wired to the service, the
// system browser, the session and the router.
import { defineStore } from 'pinia'
import { useRouter } from 'vue-router'
import { apiClient } from '@/core/api/client'
import { setTokens } from '@/core/api/tokens'
import type { TelegramLoginSession, TelegramLoginStatus } from '@/core/api/types'
import { openUrl } from '@/core/bridge'
import { useSessionStore } from '@/core/session'
import { createTelegramSignIn } from './telegramSignIn'

export const useTelegramSignInStore = defineStore('telegram-sign-in', () => {
  const router = useRouter()
  const session = useSessionStore()
  return createTelegramSignIn({
    requestSession: async () => (await apiClient.GET<TelegramLoginSession>('/api/v1/auth/telegram-auth-token')).data,
    requestStatus: async (token) =>
      (
        await apiClient.GET<TelegramLoginStatus>('/api/v1/auth/telegram-auth-status', {
          params: { query: { session_token: token } },
        })
      ).data,
    openUrl,
    async signIn(tokens) {
      setTokens(tokens.access_token, tokens.refresh_token)
      await session.loadProfile()
      await router.push({ name: 'Home' })
    },
  })
})
