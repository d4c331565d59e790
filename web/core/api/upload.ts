// The middle move of an upload: the bytes go by one plain PUT to the slot's
// pre-signed URL (no bearer, no refresh, no retry). A network failure rejects.
import type { UploadSlot } from './types'

/** The answer's status. */
export async function putToSlot(slot: UploadSlot, file: Blob, contentType = file.type): Promise<number> {
  const response = await fetch(slot.upload_url, {
    method: 'PUT',
    body: file,
    headers: contentType ? { 'Content-Type': contentType } : {},
  })
  return response.status
}

/** True for a 2xx answer. */
export async function uploadToSlot(slot: UploadSlot, file: Blob, contentType = file.type): Promise<boolean> {
  const status = await putToSlot(slot, file, contentType)
  return status >= 200 && status < 300
}
