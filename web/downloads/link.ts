// A fresh signed link for one sample, asked for right before every download
// and every drag (links are short-lived).
import { apiClient } from '@/core/api/client'
import { RequestTimeout } from '@/core/api/timeLimit'
import type { DownloadLink } from '@/core/api/types'
import { recognizeGate, type ShownGateError } from '@/catalogue/download'

export const LINK_FAILED = 'Не удалось получить ссылку'
/** A refusal whose answer gives no reason to show. */
export const REFUSED = 'Скачивание недоступно'

/** A queue row's failure: its text is what the row shows. */
export class LinkFailure extends Error {}

/** Why the service refused a link (its 403 answer): the `detail`'s text or message. */
export function refusalReason(body: unknown): string {
  const detail = typeof body === 'object' && body !== null && 'detail' in body ? body.detail : null
  const text =
    typeof detail === 'string'
      ? detail
      : typeof detail === 'object' && detail !== null && 'message' in detail && typeof detail.message === 'string'
        ? detail.message
        : ''
  return text.trim() || REFUSED
}

type LinkAnswer = { url: string } | { url: null; refusal: { gate: ShownGateError | null; reason: string } | null }

async function askForLink(sampleId: string): Promise<LinkAnswer> {
  const result = await apiClient.GET<DownloadLink>('/api/v1/samples/{sample_id}/download', {
    params: { path: { sample_id: sampleId } },
  })
  if (result.response.status === 403) {
    return { url: null, refusal: { gate: recognizeGate(403, result.error), reason: refusalReason(result.error) } }
  }
  const url = result.error === undefined ? result.data?.download_url : null
  return url ? { url } : { url: null, refusal: null }
}

/**
 * The link, or null when the service refused or sent none. A refusal (403)
 * is also handed to `onRefused`, which explains it. Rejects on a network
 * failure.
 */
export async function requestLink(
  sampleId: string,
  onRefused?: (gate: ShownGateError) => void,
): Promise<string | null> {
  const answer = await askForLink(sampleId)
  if (answer.url === null && answer.refusal?.gate) onRefused?.(answer.refusal.gate)
  return answer.url
}

/**
 * A queue row's link, as `requestLink`; without one it rejects with what the
 * row shows: the refusal's reason, or LINK_FAILED (also when the request
 * ran out of time).
 */
export async function requestRowLink(sampleId: string, onRefused: (gate: ShownGateError) => void): Promise<string> {
  // A request the service left unanswered is a link not got, not a failure of the network.
  const answer = await askForLink(sampleId).catch((error: unknown) => {
    throw error instanceof RequestTimeout ? new LinkFailure(LINK_FAILED) : error
  })
  if (answer.url !== null) return answer.url
  if (answer.refusal?.gate) onRefused(answer.refusal.gate)
  throw new LinkFailure(answer.refusal?.reason ?? LINK_FAILED)
}
