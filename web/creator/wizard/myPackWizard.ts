// The state and actions of the author's pack upload wizard (/me/packs/upload):
// pack details and creation, the files and their upload, then the pack's
// samples, tags and its submission to moderation.
import { computed, onScopeDispose, ref, shallowRef } from 'vue'
import { authClient } from '@/core/api/client'
import type { PagedList, SamplePackRecord, SampleRecord, TagRecord, UploadSlot } from '@/core/api/types'
import { guessSampleType, reencodeWavTo44100, titleFromFileName } from '@/creator/prepare'
import { uploadCover } from './cover'
import { createRequests, send } from './request'
import { useSampleList } from './sampleList'
import { filterTags, TAG_SEARCH_LIMIT, usePackTagEdits, useTagSearch } from './packTags'
import { THRESHOLD_START } from './texts'
import { folderName, useUploadRows } from './uploadRows'

export type WizardStep = 1 | 2 | 3

export const WIZARD_STEPS = [
  { step: 1, label: 'Информация' },
  { step: 2, label: 'Семплы' },
  { step: 3, label: 'Теги и публикация' },
] as const

export const NEW_SAMPLE_THRESHOLD = 0.35
export const TRANSLATE_MODEL = 'openai/gpt-4o-mini'
export const TRANSLATE_SYSTEM_PROMPT =
  'You translate and shorten text. Output ONLY the result, no quotes, no explanation. Do NOT translate: genre names, artist names, brand names, or technical terms.'
export const TRANSLATE_USER_PROMPT =
  'Translate this sample pack description to Russian and shorten it to 2–4 concise sentences. Keep genre names, artist names, and brands in original language.'
export const CHANNEL_CHECK_FAILED = 'Ошибка проверки'

export interface ChannelCheckResult {
  can_verify: boolean
  channel_normalized?: string | null
  reason?: string | null
}

interface ChatReply {
  choices?: { message?: { content?: string | null } | null }[] | null
}

export function useMyPackWizard(options: { onSubmitted: () => unknown }) {
  const step = ref<WizardStep>(1)
  const packId = ref<string | null>(null)
  const resumed = ref(false)
  const title = ref('')
  const description = ref('')
  const channel = ref('')
  const channelCheck = shallowRef<ChannelCheckResult | null>(null)
  const checkingChannel = ref(false)
  const translating = ref(false)
  const creating = ref(false)
  const coverFile = shallowRef<File | null>(null)
  const coverPreview = ref<string | null>(null)
  const threshold = ref(THRESHOLD_START)
  const recalculating = ref(false)
  const submitting = ref(false)
  const requests = createRequests()

  const packPath = (suffix = '') => `/api/v1/me/packs/${encodeURIComponent(packId.value ?? '')}${suffix}`

  // Step 1

  function setCover(file: File | null): void {
    if (coverPreview.value) URL.revokeObjectURL(coverPreview.value)
    coverFile.value = file
    coverPreview.value = file ? URL.createObjectURL(file) : null
  }

  async function checkChannel(): Promise<void> {
    const typed = channel.value.trim()
    if (!typed || checkingChannel.value) return
    channelCheck.value = null
    const reply = await requests.run(checkingChannel, () =>
      authClient.GET<ChannelCheckResult>('/api/v1/me/telegram/check-channel', { params: { query: { channel: typed } } }),
    )
    if (!reply) return
    if (!reply.ok || !reply.data) {
      channelCheck.value = { can_verify: false, reason: reply.detail ?? CHANNEL_CHECK_FAILED }
      return
    }
    const { can_verify, channel_normalized, reason } = reply.data
    channelCheck.value = { can_verify: can_verify ?? false, channel_normalized, reason }
  }

  async function translateDescription(): Promise<void> {
    if (!description.value.trim() || translating.value) return
    const reply = await requests.run(translating, () =>
      authClient.POST<ChatReply>('/api/v1/me/llm/openrouter/v1/chat/completions', {
        body: {
          model: TRANSLATE_MODEL,
          messages: [
            { role: 'system', content: TRANSLATE_SYSTEM_PROMPT },
            { role: 'user', content: `${TRANSLATE_USER_PROMPT}\n\n${description.value}` },
          ],
          temperature: 0.3,
          max_tokens: 300,
        },
      }),
    )
    const answer = reply?.data?.choices?.[0]?.message?.content
    if (typeof answer === 'string' && answer.trim()) description.value = answer.trim()
  }

  async function createPack(): Promise<void> {
    if (!title.value.trim() || creating.value) return
    creating.value = true
    try {
      const body: Record<string, unknown> = { title: title.value.trim(), description: description.value.trim() || null }
      if (channel.value.trim()) body.telegram_channel = channel.value.trim()
      const reply = await send(() => authClient.POST<SamplePackRecord>('/api/v1/me/packs', { body }))
      if (!reply.ok || !reply.data?.id) return
      packId.value = reply.data.id
      if (coverFile.value) {
        await uploadCover(coverFile.value, {
          requestSlot: () => send(() => authClient.POST<UploadSlot>(packPath('/cover/upload-url'))),
          saveCover: (objectKey) => send(() => authClient.PATCH(packPath(), { body: { cover_path: objectKey } })),
        })
      }
      step.value = 2
    } finally {
      creating.value = false
    }
  }

  // Step 2

  const upload = useUploadRows({
    prepare: reencodeWavTo44100,
    requestSlot: () => send(() => authClient.POST<UploadSlot>('/api/v1/me/samples/upload-url')),
    slotFailed: 'Ошибка получения URL',
    createSample: (picked, objectKey) =>
      send(() =>
        authClient.POST<SampleRecord>('/api/v1/me/samples', {
          body: {
            title: titleFromFileName(picked.name),
            file_path: objectKey,
            sample_type: guessSampleType(picked.name),
            detect_key: true,
            tag_with_lite_tagger: true,
            lite_tag_pack_id: packId.value,
            lite_tag_global_thresh: NEW_SAMPLE_THRESHOLD,
          },
        }),
      ),
    attach: (sampleId) => send(() => authClient.POST(packPath('/samples'), { body: { sample_ids: [sampleId] } })),
  })

  /** Adds the audio files kept from a batch; a folder's name fills an empty title. */
  function addFiles(files: readonly File[], fromFolder = false): void {
    upload.add(files)
    const folder = fromFolder && files.length ? folderName(files[0]) : null
    if (folder && !title.value) title.value = folder
  }

  async function uploadQueuedRows(): Promise<void> {
    if (!packId.value) return
    await upload.run()
  }

  const canGoOn = computed(() => upload.allFinished.value || (resumed.value && !upload.state.uploadStarted))

  function goOn(): void {
    const rows = upload.rows
    if (rows.length && !upload.allFinished.value) return
    step.value = 3
    void list.load()
  }

  // Step 3

  const list = useSampleList((page, limit) =>
    authClient.GET<PagedList<SampleRecord>>('/api/v1/me/samples', {
      params: { query: { pack_id: packId.value, limit, page } },
    }),
  )

  // The query filters only the tags fetched.
  const tagSearch = useTagSearch(async (query) => {
    const reply = await send(() => authClient.GET<PagedList<TagRecord>>('/api/v1/tags', { params: { query: { limit: TAG_SEARCH_LIMIT } } }))
    return Array.isArray(reply.data?.items) ? filterTags(reply.data.items, query) : []
  })

  const tagEdits = usePackTagEdits(list.packTags, {
    add: (tagId) => send(() => authClient.POST(packPath(`/tags/${tagId}`))),
    remove: (tagId) => send(() => authClient.DELETE(packPath(`/tags/${tagId}`))),
  })

  function chooseTag(tag: TagRecord): void {
    if (tagEdits.addingTagId.value !== null) return
    tagSearch.tagListOpen.value = false
    tagSearch.tagQuery.value = ''
    void tagEdits.addTag(tag)
  }

  async function recalculatePackTags(): Promise<void> {
    if (!packId.value || recalculating.value) return
    await requests.run(recalculating, () =>
      authClient.POST(packPath('/tags/recalculate'), { params: { query: { global_thresh: threshold.value } } }),
    )
  }

  async function submitForModeration(): Promise<void> {
    if (!packId.value || submitting.value) return
    const reply = await requests.run(submitting, () => authClient.POST(packPath('/submit')))
    if (reply?.ok) options.onSubmitted()
  }

  // Opening

  async function open(queryPackId: string | null): Promise<void> {
    if (!queryPackId) return
    packId.value = queryPackId
    resumed.value = true
    const reply = await send(() =>
      authClient.GET<PagedList<SampleRecord>>('/api/v1/me/samples', { params: { query: { pack_id: queryPackId, limit: 1 } } }),
    )
    if (reply.ok && (reply.data?.total ?? 0) > 0) {
      step.value = 3
      void list.load()
    } else {
      step.value = 2
    }
  }

  onScopeDispose(() => setCover(null))

  return {
    step,
    packId,
    resumed,
    title,
    description,
    channel,
    channelCheck,
    checkingChannel,
    translating,
    creating,
    coverFile,
    coverPreview,
    threshold,
    recalculating,
    submitting,
    setCover,
    checkChannel,
    translateDescription,
    createPack,
    upload,
    addFiles,
    uploadQueuedRows,
    canGoOn,
    goOn,
    list,
    tagSearch,
    tagEdits,
    chooseTag,
    recalculatePackTags,
    submitForModeration,
    open,
  }
}
export type MyPackWizard = ReturnType<typeof useMyPackWizard>
