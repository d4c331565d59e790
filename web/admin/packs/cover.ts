// A pack's new cover from the edit dialog: a slot, the picture as WebP (as
// picked when it cannot be converted or its PUT throws), then the pack told
// its cover. Every failure is silent: the save has already succeeded.
import { apiClient } from '@/core/api/client'
import { putToSlot } from '@/core/api/upload'
import type { UploadSlot } from '@/core/api/types'
import { convertImageToWebp } from '@/creator/prepare'
import { send } from '@/creator/wizard/request'
import { PACKS_PATH } from './bulk'

const is2xx = (status: number) => status >= 200 && status < 300

/** The object key the pack now has as cover, or null. Never rejects. */
export async function uploadPackCover(packId: string, file: File): Promise<string | null> {
  const path = { pack_id: packId }
  const slot = await send(() => apiClient.POST<UploadSlot>(`${PACKS_PATH}/{pack_id}/cover/upload-url`, { params: { path } }))
  if (!slot.ok || !slot.data?.upload_url) return null
  let status: number
  try {
    status = await putToSlot(slot.data, await convertImageToWebp(file), 'image/webp')
  } catch {
    try {
      status = await putToSlot(slot.data, file, file.type || 'application/octet-stream')
    } catch {
      return null
    }
  }
  if (!is2xx(status)) return null
  await send(() => apiClient.PATCH(`${PACKS_PATH}/{pack_id}`, { params: { path }, body: { cover_path: slot.data!.object_key } }))
  return slot.data.object_key
}
