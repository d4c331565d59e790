// The sign-in page is shown without the shell, and the window has no Back
// button: its card and the Escape key lead out again, to the page before
// when it can be shown, else to the home page.
import type { Router } from 'vue-router'
import { isAuthenticated } from '@/core/api/tokens'

export const LEAVE_SIGN_IN = '← На главную'

/** The page the user came from, when going back would show it (not bounce to sign-in again). */
export function pageBefore(router: Router): string | null {
  const back = router.options.history.state.back
  if (typeof back !== 'string') return null
  const target = router.resolve(back)
  if (target.matched.length === 0 || target.meta.guest) return null
  if (target.meta.requiresAuth && !isAuthenticated()) return null
  return back
}

export async function leaveSignIn(router: Router): Promise<void> {
  if (pageBefore(router)) router.back()
  else await router.replace({ name: 'Home' })
}

/** Escape belongs to a field being edited, or to an open dialog, before it means "leave". */
export function escapeLeaves(event: KeyboardEvent): boolean {
  if (event.key !== 'Escape' || event.defaultPrevented) return false
  if (document.querySelector('[role="dialog"], [role="alertdialog"]')) return false
  const focused = document.activeElement
  if (!(focused instanceof HTMLElement)) return true
  return !(focused.isContentEditable || focused.matches('input, textarea, select'))
}
