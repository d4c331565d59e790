// The sample administration page's calls of the service.
import { apiClient } from '@/core/api/client'
import type { PagedList, SampleRecord, SampleType, TagCategory, TagRecord, UploadSlot } from '@/core/api/types'
import { putToSlot } from '@/core/api/upload'
import { send } from '@/creator/wizard/request'
import type { SampleForm } from './sampleForm'
import { createBody } from './sampleForm'

export const SAMPLES_PATH = '/api/v1/admin/samples'
export const TAGS_PATH = '/api/v1/admin/tags'
export const ALL_TAGS_PAGE_SIZE = 100

const sampleParams = (id: string) => ({ params: { path: { sample_id: id } } })

export const patchSample = (id: string, body: object) =>
  apiClient.PATCH<SampleRecord>(`${SAMPLES_PATH}/{sample_id}`, { ...sampleParams(id), body })

export const deleteSample = (id: string) => apiClient.DELETE(`${SAMPLES_PATH}/{sample_id}`, sampleParams(id))

export const assignSampleAuthor = (id: string, userId: string) =>
  apiClient.PATCH(`${SAMPLES_PATH}/{sample_id}/author`, { ...sampleParams(id), body: { user_id: userId } })

export const setSampleType = (id: string, sampleType: SampleType) => patchSample(id, { sample_type: sampleType })

export const createTag = (name: string, category: TagCategory) =>
  apiClient.POST<TagRecord>(TAGS_PATH, { body: { name, category } })

/** Every tag of the service, a page of 100 at a time; what came before a failure or an empty page. */
export async function loadAllTags(): Promise<TagRecord[]> {
  const tags: TagRecord[] = []
  for (let page = 1; ; page++) {
    const reply = await send(() =>
      apiClient.GET<PagedList<TagRecord>>(TAGS_PATH, { params: { query: { limit: ALL_TAGS_PAGE_SIZE, page } } }),
    )
    const items = reply.ok ? reply.data?.items : undefined
    if (!items?.length) return tags
    tags.push(...items)
    if (tags.length >= (reply.data?.total ?? Infinity)) return tags
  }
}

/**
 * A new sample from an audio file: a slot, the PUT of the file as it is, the
 * sample made from the stored object. Rejects with the failing step's text.
 */
export async function uploadNewSample(file: File, form: SampleForm): Promise<SampleRecord | undefined> {
  const slot = await send(() => apiClient.POST<UploadSlot>(`${SAMPLES_PATH}/upload-url`))
  if (!slot.ok || !slot.data?.upload_url) throw new Error('Upload URL failed')
  const status = await putToSlot(slot.data, file)
  if (status < 200 || status >= 300) throw new Error('S3 upload failed')
  const created = await send(() => apiClient.POST<SampleRecord>(SAMPLES_PATH, { body: createBody(form, slot.data!.object_key) }))
  if (!created.ok) throw new Error(created.detail ?? created.networkError ?? 'Error')
  return created.data
}
