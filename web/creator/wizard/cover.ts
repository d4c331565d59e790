// A new pack's cover: WebP, a slot, the PUT, and the pack told its cover
// only after a 2xx PUT. Any failure leaves the pack without cover, silently.
import { putToSlot } from '@/core/api/upload'
import type { UploadSlot } from '@/core/api/types'
import { convertImageToWebp } from '@/creator/prepare'
import type { Reply } from './request'

export interface CoverChain {
  requestSlot(): Promise<Reply<UploadSlot>>
  saveCover(objectKey: string): Promise<unknown>
}

/** True when the pack got its cover. Never rejects. */
export async function uploadCover(file: File, chain: CoverChain): Promise<boolean> {
  try {
    const webp = await convertImageToWebp(file)
    const slot = await chain.requestSlot()
    if (!slot.ok || !slot.data?.upload_url) return false
    const status = await putToSlot(slot.data, webp, 'image/webp')
    if (status < 200 || status >= 300) return false
    await chain.saveCover(slot.data.object_key)
    return true
  } catch {
    return false
  }
}
