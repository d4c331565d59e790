// The check whether the service's bot can verify subscriptions of a channel,
// as the creator pages run it: a refusal or a lost request becomes a result
// that cannot verify, with the refusal's text or the page's own.
import type { Ref, ShallowRef } from 'vue'
import { authClient } from '@/core/api/client'
import type { Requests } from './request'

export const CHANNEL_CHECK_FAILED = 'Ошибка проверки'

export interface ChannelCheckResult {
  can_verify: boolean
  channel_normalized?: string | null
  reason?: string | null
}

/** The outcome for the trimmed channel; null when a later request outdated it. */
export async function runChannelCheck(
  requests: Requests,
  busy: Ref<boolean>,
  channel: string,
  failedText: string,
): Promise<ChannelCheckResult | null> {
  const reply = await requests.run(busy, () =>
    authClient.GET<ChannelCheckResult>('/api/v1/me/telegram/check-channel', { params: { query: { channel } } }),
  )
  if (!reply) return null
  if (!reply.ok || !reply.data) return { can_verify: false, reason: reply.detail ?? failedText }
  const { can_verify, channel_normalized, reason } = reply.data
  return { can_verify: can_verify === true, channel_normalized, reason }
}

/** The check button of a page: the typed channel, trimmed, checked once at a time. */
export function useChannelCheckButton(
  requests: Requests,
  state: { channel: Ref<string>; busy: Ref<boolean>; result: ShallowRef<ChannelCheckResult | null> },
) {
  return async function checkChannel(): Promise<void> {
    const typed = state.channel.value.trim()
    if (!typed || state.busy.value) return
    state.result.value = null
    const result = await runChannelCheck(requests, state.busy, typed, CHANNEL_CHECK_FAILED)
    if (result) state.result.value = result
  }
}
