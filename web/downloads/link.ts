// A fresh signed link for one sample, asked for right before every download
// and every drag (links are short-lived).
import { apiClient } from '@/core/api/client'
import type { DownloadLink } from '@/core/api/types'

/** The link, or null when the service refused or sent none. Rejects on a network failure. */
export async function requestLink(sampleId: string): Promise<string | null> {
  const result = await apiClient.GET<DownloadLink>('/api/v1/samples/{sample_id}/download', {
    params: { path: { sample_id: sampleId } },
  })
  if (result.error !== undefined) return null
  return result.data?.download_url || null
}
