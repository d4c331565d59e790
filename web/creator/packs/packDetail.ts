// One of the author's own packs (/me/packs/:id): read, edited and sent to
// moderation while it is a draft or was rejected; once approved, its
// download count and the download of the whole pack.
import { computed, ref, shallowRef, watch } from 'vue'
import { authClient } from '@/core/api/client'
import type { SamplePackRecord, UploadSlot } from '@/core/api/types'
import { settings } from '@/core/settings'
import type { DownloadEntry } from '@/downloads'
import { packQueueEntries, queueMissing, type PackQueue } from '@/catalogue/pages/packDownload'
import { runChannelCheck, useChannelCheckButton, type ChannelCheckResult } from '@/creator/wizard/channelCheck'
import { putCover } from '@/creator/wizard/cover'
import { createRequests, send } from '@/creator/wizard/request'

export interface PackStats {
  total_downloads: number
}

export const SUBMIT_CHECK_FAILED = 'Ошибка проверки канала'
export const CHANNEL_NOT_VERIFIABLE = 'Добавьте бота админом в канал'

/** What a channel that cannot be checked at submission is told to do. */
export const botAdminHint = () => `Добавьте бота ${settings.telegramBotHandle} администратором в канал`

/** The two forms of a channel the service takes: "@channel" and the short link. */
export const channelPlaceholder = () => `@channel или ${settings.messengerProfileBase.replace(/^https?:\/\//, '')}channel`

export function isEditable(pack: Pick<SamplePackRecord, 'moderation_status'> | null): boolean {
  return pack?.moderation_status === 'draft' || pack?.moderation_status === 'rejected'
}

/** The line under the channel field: its text and whether it is good news. */
export function channelCheckLine(check: ChannelCheckResult): { text: string; verified: boolean } {
  return check.can_verify
    ? { text: `Бот может проверять подписку (${check.channel_normalized ?? ''})`, verified: true }
    : { text: check.reason || CHANNEL_NOT_VERIFIABLE, verified: false }
}

export function useMyPackDetail(packId: () => string, queue: PackQueue) {
  const pack = shallowRef<SamplePackRecord | null>(null)
  const loading = ref(true)
  const saving = ref(false)
  const submitting = ref(false)
  const checkingChannel = ref(false)
  const editTitle = ref('')
  const editDescription = ref('')
  const editChannel = ref('')
  const channelCheck = shallowRef<ChannelCheckResult | null>(null)
  const newCover = shallowRef<File | null>(null)
  const stats = shallowRef<PackStats | null>(null)
  const refreshKey = ref(0)
  // Reads of the pack outdate each other; the actions only clear their flags.
  const reads = createRequests()
  const actions = createRequests()

  const packPath = (suffix = '') => `/api/v1/me/packs/${encodeURIComponent(packId())}${suffix}`
  const editable = computed(() => isEditable(pack.value))

  // Any change of the typed channel makes the last check stale.
  watch(editChannel, () => (channelCheck.value = null), { flush: 'sync' })

  async function load(): Promise<void> {
    reads.outdate()
    const reply = await reads.run(loading, () => authClient.GET<SamplePackRecord>(packPath()))
    if (!reply) return
    stats.value = null
    if (!reply.ok || !reply.data) {
      pack.value = null
      return
    }
    const read = reply.data
    pack.value = read
    editTitle.value = read.title ?? ''
    editDescription.value = read.description ?? ''
    editChannel.value = read.telegram_channel ?? ''
    channelCheck.value = null
    if (read.moderation_status !== 'approved') return
    const counted = await reads.run(null, () => authClient.GET<PackStats>(packPath('/stats')))
    if (counted) stats.value = counted.ok && counted.data ? counted.data : null
  }

  const checkChannel = useChannelCheckButton(actions, { channel: editChannel, busy: checkingChannel, result: channelCheck })

  async function save(): Promise<void> {
    if (!pack.value || !editable.value || saving.value) return
    saving.value = true
    try {
      let coverPath = pack.value.cover_path ?? null
      const cover = newCover.value
      if (cover) {
        newCover.value = null
        const key = await putCover(cover, cover.type, () => send(() => authClient.POST<UploadSlot>(packPath('/cover/upload-url'))))
        if (key !== null) coverPath = key
      }
      const body = {
        title: editTitle.value.trim(),
        description: editDescription.value.trim() || null,
        cover_path: coverPath,
        telegram_channel: editChannel.value.trim() || null,
      }
      const reply = await send(() => authClient.PATCH<SamplePackRecord>(packPath(), { body }))
      if (reply.ok && reply.data) pack.value = reply.data
    } finally {
      saving.value = false
    }
  }

  const canSubmit = computed(() => editable.value && !submitting.value && !checkingChannel.value)

  /** The typed channel is checked first; the form itself is not sent. */
  async function submit(): Promise<void> {
    if (!canSubmit.value) return
    const typed = editChannel.value.trim()
    if (typed) {
      const result = await runChannelCheck(actions, checkingChannel, typed, SUBMIT_CHECK_FAILED)
      if (!result) return
      if (!result.can_verify) {
        channelCheck.value = { can_verify: false, reason: result.reason || botAdminHint() }
        return
      }
      channelCheck.value = { can_verify: true, channel_normalized: result.channel_normalized }
    }
    const reply = await actions.run(submitting, () => authClient.POST(packPath('/submit')))
    if (!reply?.ok) return
    channelCheck.value = null
    await load()
  }

  function downloadWholePack(): void {
    const samples = pack.value?.samples ?? []
    if (samples.length) queueMissing(queue, packId(), packQueueEntries(packId(), pack.value?.title, samples, { asGiven: true }))
  }

  return {
    pack,
    loading,
    saving,
    submitting,
    checkingChannel,
    editTitle,
    editDescription,
    editChannel,
    channelCheck,
    newCover,
    stats,
    refreshKey,
    editable,
    canSubmit,
    load,
    checkChannel,
    save,
    submit,
    downloadWholePack,
  }
}
export type MyPackDetail = ReturnType<typeof useMyPackDetail>
