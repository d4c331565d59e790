// Who may open which page. Signed in means a stored access token; the role
// guards also need the profile, so they wait for the session to initialise.
import type { RouteLocationNormalized, RouteLocationRaw } from 'vue-router'
import type { RoleFlags } from '@/core/session/roles'

export interface GuardSession extends RoleFlags {
  isInitialized: boolean
  loggedIn: boolean
  init(): Promise<void>
}

export interface GuardDeps {
  isAuthenticated: () => boolean
  session: () => GuardSession
}

const ROLE_CHECKS = [
  ['requiresAdmin', 'isAdmin'],
  ['requiresArtist', 'isArtist'],
  ['requiresModerator', 'isModerator'],
  ['requiresPartner', 'isPartner'],
] as const

/** True to proceed, or where to go instead. */
export async function guardNavigation(
  to: Pick<RouteLocationNormalized, 'meta'>,
  deps: GuardDeps,
): Promise<true | RouteLocationRaw> {
  const signedIn = deps.isAuthenticated()
  if (to.meta.requiresAuth && !signedIn) return { name: 'Auth' }
  if (to.meta.guest && signedIn) return { name: 'Home' }
  for (const [flag, allowed] of ROLE_CHECKS) {
    if (!to.meta[flag]) continue
    const session = deps.session()
    if (!session.isInitialized) await session.init()
    if (!(session.loggedIn && session[allowed])) return { name: 'Home' }
  }
  return true
}
