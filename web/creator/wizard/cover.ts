// Pack covers: a slot, the PUT, and the pack told its cover only after a
// 2xx PUT. Any failure leaves the cover as it was, silently.
import { uploadToSlot } from '@/core/api/upload'
import type { UploadSlot } from '@/core/api/types'
import { convertImageToWebp } from '@/creator/prepare'
import type { Reply } from './request'

export interface CoverChain {
  requestSlot(): Promise<Reply<UploadSlot>>
  saveCover(objectKey: string): Promise<unknown>
}

/** The object key the image was stored under, or null. Never rejects. */
export async function putCover(image: Blob, type: string, requestSlot: CoverChain['requestSlot']): Promise<string | null> {
  try {
    const slot = await requestSlot()
    if (!slot.ok || !slot.data?.upload_url) return null
    return (await uploadToSlot(slot.data, image, type)) ? slot.data.object_key : null
  } catch {
    return null
  }
}

/** A new pack's cover as WebP; true when the pack got it. Never rejects. */
export async function uploadCover(file: File, chain: CoverChain): Promise<boolean> {
  try {
    const webp = await convertImageToWebp(file)
    const key = await putCover(webp, 'image/webp', chain.requestSlot)
    if (key === null) return false
    await chain.saveCover(key)
    return true
  } catch {
    return false
  }
}
