// The administrators' pack upload wizard (/admin/upload): the shared wizard
// on the administrators' paths, four uploads at once, every file rewritten
// as WAV, titles cleaned of channel tags, tags searched on the service and
// edited per sample, outcomes reported in toasts, and publication at the end.
import { ref } from 'vue'
import { authClient } from '@/core/api/client'
import type { PagedList, SampleRecord, TagRecord } from '@/core/api/types'
import { reencodeToWav } from '@/creator/prepare'
import { send } from '@/creator/wizard/request'
import { chatAnswer, usePackWizard } from '@/creator/wizard/packWizard'
import { kindAndMessage, toastFailure } from '../request'
import { useAdminToast } from '../toast'
import { cleanSampleTitle } from './cleanSampleTitle'

export const ADMIN_WIZARD_STEPS = [
  { step: 1, label: 'Информация' },
  { step: 2, label: 'Семплы' },
  { step: 3, label: 'Теги' },
] as const

export const UPLOAD_WORKERS = 4
export const ADMIN_SAMPLE_THRESHOLD = 0.45
export const TAG_SEARCH_LIMIT = 30
export const ROW_TAG_SEARCH_LIMIT = 20
export const ADMIN_TRANSLATE_SYSTEM_PROMPT =
  'You translate and shorten text. Output ONLY the result, no quotes, no explanation. Do NOT translate: genre names (Hip-Hop, Trap, etc.), artist names, brand names, product names, or technical terms.'

/** The service's tags matching `text` (none left out when it is empty); an empty list on failure. */
export async function searchAdminTags(text: string, limit: number): Promise<TagRecord[]> {
  const q = text.trim()
  const reply = await send(() =>
    authClient.GET<PagedList<TagRecord>>('/api/v1/admin/tags', { params: { query: { ...(q ? { q } : {}), limit, page: 1 } } }),
  )
  return Array.isArray(reply.data?.items) ? reply.data.items : []
}

export function useAdminUploadWizard() {
  const { toast } = useAdminToast()
  const w = usePackWizard({
    packsPath: '/api/v1/admin/sample-packs',
    samplesPath: '/api/v1/admin/samples',
    chatPath: '/api/v1/admin/llm/openrouter/v1/chat/completions',
    translateSystemPrompt: ADMIN_TRANSLATE_SYSTEM_PROMPT,
    createExtra: { create_as_draft: true },
    prepare: (file) => reencodeToWav(file),
    sampleTitle: (name) => cleanSampleTitle(name),
    newSampleThreshold: ADMIN_SAMPLE_THRESHOLD,
    slotFailed: 'Ошибка получения URL загрузки',
    workers: UPLOAD_WORKERS,
    searchTags: (query) => searchAdminTags(query, TAG_SEARCH_LIMIT),
  })
  const publishing = ref(false)
  const published = ref(false)

  async function translateDescription(): Promise<void> {
    const reply = await w.translateDescription()
    if (!reply) return
    if (!reply.ok) toast(`Ошибка перевода: ${kindAndMessage(reply, 'LLM error')}`, 'err')
    else if (chatAnswer(reply.data)) toast('Описание переведено', 'ok')
  }

  async function createPack(): Promise<void> {
    const reply = await w.createPack()
    if (reply && !(reply.ok && reply.data?.id)) toast(kindAndMessage(reply, 'Ошибка создания пака'), 'err')
  }

  async function chooseTag(tag: TagRecord): Promise<void> {
    const reply = await w.chooseTag(tag)
    if (reply?.ok) toast(`Тег «${tag.name}» добавлен ко всем семплам`, 'ok')
    else toastFailure(reply, 'Ошибка')
  }

  async function removeTag(tag: TagRecord): Promise<void> {
    const reply = await w.tagEdits.removeTag(tag)
    if (reply?.ok) toast('Тег удалён из всех семплов пака', 'ok')
    else toastFailure(reply, 'Ошибка')
  }

  async function recalculatePackTags(): Promise<void> {
    const reply = await w.recalculatePackTags()
    if (reply?.ok) toast('Пересчёт тегов поставлен в очередь', 'ok')
    else toastFailure(reply, 'Ошибка')
  }

  /** The row tag editor's search. */
  const searchRowTags = (text: string) => searchAdminTags(text, ROW_TAG_SEARCH_LIMIT)

  /** The row tag editor's save: the reply replaces that sample in the list. */
  async function saveSampleTags(sample: SampleRecord, tagIds: number[]): Promise<void> {
    const reply = await send(() =>
      authClient.PATCH<SampleRecord>(`/api/v1/admin/samples/${encodeURIComponent(sample.id)}`, { body: { tag_ids: tagIds } }),
    )
    if (!reply.ok) return toastFailure(reply, 'Ошибка сохранения тегов')
    const saved = reply.data
    if (saved?.id) w.list.samples.value = w.list.samples.value.map((s) => (s.id === saved.id ? saved : s))
  }

  async function publishPack(): Promise<void> {
    if (!w.packId.value || publishing.value) return
    const reply = await w.requests.run(publishing, () =>
      authClient.PATCH(w.packPath(), { body: { moderation_status: 'approved' } }),
    )
    if (reply?.ok) {
      published.value = true
      toast('Пак опубликован', 'ok')
    } else toastFailure(reply, 'Ошибка публикации')
  }

  return {
    ...w,
    publishing,
    published,
    translateDescription,
    createPack,
    chooseTag,
    removeTag,
    recalculatePackTags,
    searchRowTags,
    saveSampleTags,
    publishPack,
  }
}
export type AdminUploadWizard = ReturnType<typeof useAdminUploadWizard>
