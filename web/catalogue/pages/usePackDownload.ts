// The whole-pack button of the pack page: its label and the collection run.
import { computed, ref } from 'vue'
import { apiClient } from '@/core/api/client'
import type { SamplePackRecord, SampleSearchPage } from '@/core/api/types'
import { useDownloadStore } from '@/downloads'
import { collectPackSamples, PACK_PAGE_LIMIT, packButtonLabel, packQueueEntries, queueMissing } from './packDownload'

/** `sampleTotal`: how many samples the pack has, from the page's list; null until it has loaded. */
export function usePackDownload(pack: () => SamplePackRecord | null, sampleTotal: () => number | null) {
  const downloads = useDownloadStore()
  const preparing = ref(false)
  const status = computed(() => {
    const id = pack()?.id
    return id ? downloads.getPackDownloadStatus(id, sampleTotal()) : 'none'
  })
  const label = computed(() => packButtonLabel(preparing.value, status.value))
  const disabled = computed(() => preparing.value || status.value === 'done')

  async function downloadPack(): Promise<void> {
    const current = pack()
    if (!current || preparing.value) return
    preparing.value = true
    try {
      const samples = await collectPackSamples(async (page) => {
        const result = await apiClient.GET<SampleSearchPage>('/api/v1/samples', {
          params: { query: { pack_id: current.id, limit: PACK_PAGE_LIMIT, page } },
        })
        return result.error !== undefined ? null : (result.data ?? null)
      })
      // Numbered over the whole pack first, so a name never depends on what was fetched before.
      queueMissing(downloads, current.id, packQueueEntries(current.id, current.title, samples))
    } catch (error) {
      // A page that got no answer at all: nothing is queued, the user can try again.
      console.warn('[download] whole pack failed:', error)
    } finally {
      preparing.value = false
    }
  }

  return { preparing, label, disabled, downloadPack }
}
