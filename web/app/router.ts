// The page router: history-mode addresses, the guards before every
// navigation and the hook after it.
import { createRouter, createWebHistory, type RouterHistory } from 'vue-router'
import { isAuthenticated } from '@/core/api/tokens'
import { settings } from '@/core/settings'
import { useSessionStore } from '@/core/session/store'
import { afterNavigation } from '@/core/router/after-navigation'
import { guardNavigation } from '@/core/router/guards'
import { routes } from './routes'

export interface AppRouterOptions {
  history?: RouterHistory
  /** Stops and clears the dock player. */
  resetPlayer: () => unknown
}

export function createAppRouter({ history = createWebHistory(), resetPlayer }: AppRouterOptions) {
  const router = createRouter({ history, routes })
  router.beforeEach((to) => guardNavigation(to, { isAuthenticated, session: () => useSessionStore() }))
  router.afterEach((to, _from, failure) => {
    if (!failure) afterNavigation(to, { resetPlayer, campaignValue: settings.campaignValue })
  })
  return router
}

export { routes } from './routes'
export { guardNavigation } from '@/core/router/guards'
