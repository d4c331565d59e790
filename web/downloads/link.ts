// A fresh signed link for one sample, asked for right before every download
// and every drag (links are short-lived).
import { apiClient } from '@/core/api/client'
import type { DownloadLink } from '@/core/api/types'
import { recognizeGate, type ShownGateError } from '@/catalogue/download'

/**
 * The link, or null when the service refused or sent none. A refusal (403)
 * is also handed to `onRefused`, which explains it. Rejects on a network
 * failure.
 */
export async function requestLink(
  sampleId: string,
  onRefused?: (gate: ShownGateError) => void,
): Promise<string | null> {
  const result = await apiClient.GET<DownloadLink>('/api/v1/samples/{sample_id}/download', {
    params: { path: { sample_id: sampleId } },
  })
  if (result.response.status === 403) {
    const gate = recognizeGate(403, result.error)
    if (gate) onRefused?.(gate)
    return null
  }
  if (result.error !== undefined) return null
  return result.data?.download_url || null
}
