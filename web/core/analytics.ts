// The analytics counter's goal call. The counter never loads inside the
// desktop shell (see index.html), so there this is a no-op.
import { isDesktopShell } from '@/core/bridge'
import { settings } from '@/core/settings'

type CounterCall = (id: string | number, command: string, ...args: unknown[]) => void

export function reachGoal(goal: string): void {
  if (isDesktopShell) return
  const counter = (window as unknown as Record<string, CounterCall | undefined>)[settings.analyticsGlobal]
  counter?.(settings.analyticsCounterId, 'reachGoal', goal)
}
