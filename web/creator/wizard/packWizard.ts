// The mechanics both pack upload wizards share (the author's and the
// administrator's): pack details and creation, the files and their upload,
// the pack's samples and tags. What differs between them (the service's
// paths, the preparation of files, titles, the tagging threshold, the tag
// search, the number of uploads at once) comes in a PackWizardConfig; the
// actions answer with the service's reply so a page can report it.
import { computed, onScopeDispose, ref, shallowRef } from 'vue'
import { authClient } from '@/core/api/client'
import type { PagedList, SamplePackRecord, SampleRecord, TagRecord, UploadSlot } from '@/core/api/types'
import { guessSampleType } from '@/creator/prepare'
import { useChannelCheckButton, type ChannelCheckResult } from './channelCheck'
import { uploadCover } from './cover'
import { createRequests, send, type Reply } from './request'
import { useSampleList } from './sampleList'
import { usePackTagEdits, useTagSearch } from './packTags'
import { THRESHOLD_START } from './texts'
import { folderName, useUploadRows } from './uploadRows'

export type WizardStep = 1 | 2 | 3

export const TRANSLATE_MODEL = 'openai/gpt-4o-mini'
export const TRANSLATE_USER_PROMPT =
  'Translate this sample pack description to Russian and shorten it to 2–4 concise sentences. Keep genre names, artist names, and brands in original language.'
export { CHANNEL_CHECK_FAILED, type ChannelCheckResult } from './channelCheck'

export interface ChatReply {
  choices?: { message?: { content?: string | null } | null }[] | null
}

export interface PackWizardConfig {
  /** The packs collection: '/api/v1/me/packs' or the administrators' one. */
  packsPath: string
  /** Where sample slots are asked for (`/upload-url` below it) and samples created. */
  samplesPath: string
  /** The chat-completion proxy. */
  chatPath: string
  translateSystemPrompt: string
  /** Fields added to the creation body. */
  createExtra?: Record<string, unknown>
  /** The file as it is to be uploaded, made just before its own upload. */
  prepare(file: File): Promise<File>
  /** A new sample's title from the picked file's name. */
  sampleTitle(name: string): string
  /** The tagger's threshold sent with each new sample. */
  newSampleThreshold: number
  /** The row's failure text when no upload slot came. */
  slotFailed: string
  /** Rows uploaded at once. */
  workers: number
  /** The tag search's list for a query (an empty list on failure). */
  searchTags(query: string): Promise<TagRecord[]>
}

/** The translation in a chat reply, trimmed; empty when there is none. */
export function chatAnswer(reply: ChatReply | undefined): string {
  const answer = reply?.choices?.[0]?.message?.content
  return typeof answer === 'string' ? answer.trim() : ''
}

export function usePackWizard(config: PackWizardConfig) {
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
  const requests = createRequests()

  const packPath = (suffix = '') => `${config.packsPath}/${encodeURIComponent(packId.value ?? '')}${suffix}`

  // Step 1

  function setCover(file: File | null): void {
    if (coverPreview.value) URL.revokeObjectURL(coverPreview.value)
    coverFile.value = file
    coverPreview.value = file ? URL.createObjectURL(file) : null
  }

  const checkChannel = useChannelCheckButton(requests, { channel, busy: checkingChannel, result: channelCheck })

  /** The service's reply (null when nothing was sent or a later request outdated it). */
  async function translateDescription(): Promise<Reply<ChatReply> | null> {
    if (!description.value.trim() || translating.value) return null
    const reply = await requests.run(translating, () =>
      authClient.POST<ChatReply>(config.chatPath, {
        body: {
          model: TRANSLATE_MODEL,
          messages: [
            { role: 'system', content: config.translateSystemPrompt },
            { role: 'user', content: `${TRANSLATE_USER_PROMPT}\n\n${description.value}` },
          ],
          temperature: 0.3,
          max_tokens: 300,
        },
      }),
    )
    const answer = chatAnswer(reply?.data)
    if (answer) description.value = answer
    return reply
  }

  /** The creation's reply (null when nothing was sent); step 2 follows a pack with an id. */
  async function createPack(): Promise<Reply<SamplePackRecord> | null> {
    if (!title.value.trim() || creating.value) return null
    creating.value = true
    try {
      const body: Record<string, unknown> = { title: title.value.trim(), description: description.value.trim() || null }
      if (channel.value.trim()) body.telegram_channel = channel.value.trim()
      Object.assign(body, config.createExtra)
      const reply = await send(() => authClient.POST<SamplePackRecord>(config.packsPath, { body }))
      if (!reply.ok || !reply.data?.id) return reply
      packId.value = reply.data.id
      if (coverFile.value) {
        await uploadCover(coverFile.value, {
          requestSlot: () => send(() => authClient.POST<UploadSlot>(packPath('/cover/upload-url'))),
          saveCover: (objectKey) => send(() => authClient.PATCH(packPath(), { body: { cover_path: objectKey } })),
        })
      }
      step.value = 2
      return reply
    } finally {
      creating.value = false
    }
  }

  // Step 2

  const upload = useUploadRows(
    {
      prepare: config.prepare,
      requestSlot: () => send(() => authClient.POST<UploadSlot>(`${config.samplesPath}/upload-url`)),
      slotFailed: config.slotFailed,
      createSample: (picked, objectKey) =>
        send(() =>
          authClient.POST<SampleRecord>(config.samplesPath, {
            body: {
              title: config.sampleTitle(picked.name),
              file_path: objectKey,
              sample_type: guessSampleType(picked.name),
              detect_key: true,
              tag_with_lite_tagger: true,
              lite_tag_pack_id: packId.value,
              lite_tag_global_thresh: config.newSampleThreshold,
            },
          }),
        ),
      attach: (sampleId) => send(() => authClient.POST(packPath('/samples'), { body: { sample_ids: [sampleId] } })),
    },
    { workers: config.workers },
  )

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

  const tagSearch = useTagSearch(config.searchTags)

  const tagPath = (pack: string, tagId: number) => `${config.packsPath}/${encodeURIComponent(pack)}/tags/${tagId}`
  const tagEdits = usePackTagEdits(list.packTags, () => packId.value, {
    add: (pack, tagId) => send(() => authClient.POST(tagPath(pack, tagId))),
    remove: (pack, tagId) => send(() => authClient.DELETE(tagPath(pack, tagId))),
  })

  /** Closes and empties the search, then adds the tag; the addition's reply, or null while another runs. */
  async function chooseTag(tag: TagRecord): Promise<Reply<unknown> | null> {
    if (tagEdits.addingTagId.value !== null) return null
    tagSearch.tagListOpen.value = false
    tagSearch.tagQuery.value = ''
    return tagEdits.addTag(tag)
  }

  async function recalculatePackTags(): Promise<Reply<unknown> | null> {
    if (!packId.value || recalculating.value) return null
    return requests.run(recalculating, () =>
      authClient.POST(packPath('/tags/recalculate'), { params: { query: { global_thresh: threshold.value } } }),
    )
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
    requests,
    packPath,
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
    open,
  }
}
export type PackWizard = ReturnType<typeof usePackWizard>
