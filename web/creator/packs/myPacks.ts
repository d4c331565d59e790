// The author's own packs (/me/packs): one list, searched by title as typed.
// Only the newest load shows; an older reply that arrives late is dropped.
import { ref, shallowRef, watch } from 'vue'
import { useDebounceFn } from '@vueuse/core'
import { authClient } from '@/core/api/client'
import type { PagedList, SamplePackRecord } from '@/core/api/types'
import { createRequests } from '@/creator/wizard/request'

export const MY_PACKS_LIMIT = 50
export const MY_PACKS_SEARCH_DELAY_MS = 300

export const MODERATION_STATUS_LABELS: Readonly<Record<string, string>> = {
  draft: 'Черновик',
  pending: 'На модерации',
  approved: 'Одобрен',
  rejected: 'Отклонён',
}

/** A pack without a known state reads as a draft. */
export function moderationLabel(status: string | null | undefined): string {
  return MODERATION_STATUS_LABELS[status ?? ''] ?? MODERATION_STATUS_LABELS.draft
}

/** Only a pack that is a draft itself may be resumed in the wizard. */
export function resumeLink(pack: Pick<SamplePackRecord, 'id' | 'moderation_status'>): string | null {
  return pack.moderation_status === 'draft' ? `/me/packs/upload?packId=${encodeURIComponent(pack.id)}` : null
}

export function useMyPacks() {
  const packs = shallowRef<SamplePackRecord[]>([])
  const total = ref(0)
  const loading = ref(false)
  const query = ref('')
  const requests = createRequests()

  async function load(): Promise<void> {
    requests.outdate()
    const typed = query.value
    const reply = await requests.run(loading, () =>
      authClient.GET<PagedList<SamplePackRecord>>('/api/v1/me/packs', {
        params: { query: { page: 1, limit: MY_PACKS_LIMIT, ...(typed ? { q: typed } : {}) } },
      }),
    )
    if (!reply?.ok || !reply.data) return
    packs.value = Array.isArray(reply.data.items) ? reply.data.items : []
    total.value = reply.data.total ?? packs.value.length
  }

  // Enter loads at once; a load that typing started still follows.
  const loadLater = useDebounceFn(load, MY_PACKS_SEARCH_DELAY_MS)
  watch(query, () => void loadLater())

  return { packs, total, loading, query, load }
}
