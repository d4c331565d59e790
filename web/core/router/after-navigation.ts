// Runs after every navigation: stops the preview that was playing and
// reports the campaign visit goal.
import type { RouteLocationNormalized } from 'vue-router'
import { reachGoal } from '@/core/analytics'

export interface AfterNavigationDeps {
  resetPlayer: () => unknown
  campaignValue: string
  reachGoal?: (goal: string) => void
}

export function afterNavigation(to: Pick<RouteLocationNormalized, 'query'>, deps: AfterNavigationDeps): void {
  Promise.resolve()
    .then(deps.resetPlayer)
    .catch((e) => console.warn('[router] player reset failed', e))
  const utm = to.query.utm
  if (deps.campaignValue && utm === deps.campaignValue) (deps.reachGoal ?? reachGoal)(`${deps.campaignValue}_visit`)
}
