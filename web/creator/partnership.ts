// A partner's two settings: the Telegram channel link and the logo, read on
// opening and written back in one request.
import { ref } from 'vue'
import { authClient } from '@/core/api/client'
import type { UploadSlot } from '@/core/api/types'
import { uploadToSlot } from '@/core/api/upload'
import { createRequests, send } from './wizard/request'

export const PARTNERSHIP_PATH = '/api/v1/me/partnership'
export const LOAD_FAILED = 'Не удалось загрузить настройки'

export interface PartnershipInfo {
  telegram_channel_url: string | null
  /** Object key of the uploaded logo. */
  logo_path: string | null
}

/** The PATCH body: the link trimmed, none when blank. */
export function partnershipPatch(channelUrl: string, logoPath: string | null): PartnershipInfo {
  return { telegram_channel_url: channelUrl.trim() || null, logo_path: logoPath }
}

/** The object key of a newly uploaded logo, or null when no slot came or the PUT was refused. Never rejects. */
async function uploadLogo(file: File): Promise<string | null> {
  const slot = await send(() => authClient.POST<UploadSlot>(`${PARTNERSHIP_PATH}/logo/upload-url`))
  if (!slot.ok || !slot.data?.upload_url) return null
  try {
    // The picture goes as picked, with its own type.
    return (await uploadToSlot(slot.data, file)) ? slot.data.object_key : null
  } catch {
    return null
  }
}

export function usePartnership() {
  const info = ref<PartnershipInfo | null>(null)
  const loading = ref(true)
  const saving = ref(false)
  const loadError = ref<string | null>(null)
  const channelUrl = ref('')
  const logoFile = ref<File | null>(null)
  const requests = createRequests()

  async function load() {
    loadError.value = null
    const reply = await requests.run(loading, () => authClient.GET<PartnershipInfo>(PARTNERSHIP_PATH))
    if (!reply) return
    if (!reply.ok) {
      loadError.value = reply.detail ?? LOAD_FAILED
      return
    }
    info.value = reply.data ?? null
    channelUrl.value = reply.data?.telegram_channel_url ?? ''
  }

  /** Failures show nothing: the stored settings and the typed link stay. */
  async function save() {
    if (saving.value || loadError.value !== null) return
    saving.value = true
    try {
      let logoPath = info.value?.logo_path ?? null
      const file = logoFile.value
      if (file) {
        logoFile.value = null
        logoPath = (await uploadLogo(file)) ?? logoPath
      }
      const reply = await send(() =>
        authClient.PATCH<PartnershipInfo>(PARTNERSHIP_PATH, { body: partnershipPatch(channelUrl.value, logoPath) }),
      )
      if (reply.ok && reply.data) info.value = reply.data
    } finally {
      saving.value = false
    }
  }

  return { info, loading, saving, loadError, channelUrl, logoFile, load, save }
}
