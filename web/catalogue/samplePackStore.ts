// The pack catalogue (pages appended) and the pack being viewed.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { apiClient } from '@/core/api/client'
import type { PagedList, SamplePackRecord } from '@/core/api/types'

export const PACKS_FAILED = 'Failed to load packs'
export const PACK_FAILED = 'Failed to load pack'
export const PACK_PAGE_SIZE = 24

export interface PackSearch {
  q?: string
  page?: number
  limit?: number
}

type PackPage = Partial<PagedList<SamplePackRecord>>

export const useSamplePackStore = defineStore('sample-pack', () => {
  const packs = ref<SamplePackRecord[]>([])
  const total = ref(0)
  const nextPage = ref(1)
  const lastText = ref<string | undefined>(undefined)
  const currentPack = ref<SamplePackRecord | null>(null)
  const isLoading = ref(false)
  const isLoadingMore = ref(false)
  const error = ref<string | null>(null)
  const canLoadMore = computed(() => packs.value.length < total.value && !isLoading.value && !isLoadingMore.value)

  // Overlapping searches are not cancelled; only the newest one's answer is
  // kept, so a slow earlier answer never replaces a later one.
  const searchGeneration = ref(0)

  async function fetchPage(q: string | undefined, page: number, limit: number): Promise<PackPage | null> {
    try {
      const result = await apiClient.GET<PackPage>('/api/v1/sample-packs', {
        params: { query: { q: q || undefined, page, limit } },
      })
      return result.error !== undefined ? null : (result.data ?? null)
    } catch {
      return null
    }
  }

  async function searchPacks({ q, page = 1, limit = PACK_PAGE_SIZE }: PackSearch = {}): Promise<void> {
    const mine = ++searchGeneration.value
    isLoading.value = true
    error.value = null
    lastText.value = q
    const reply = await fetchPage(q, page, limit)
    if (mine !== searchGeneration.value) return
    isLoading.value = false
    if (!reply) {
      error.value = PACKS_FAILED
      return
    }
    packs.value = reply.items ?? []
    total.value = reply.total ?? 0
    nextPage.value = (reply.page ?? 1) + 1
  }

  async function loadMore(): Promise<void> {
    if (!canLoadMore.value) return
    const mine = searchGeneration.value
    isLoadingMore.value = true
    const reply = await fetchPage(lastText.value, nextPage.value, PACK_PAGE_SIZE)
    isLoadingMore.value = false
    if (!reply || mine !== searchGeneration.value) return
    packs.value.push(...(reply.items ?? []))
    total.value = reply.total ?? total.value
    nextPage.value = (reply.page ?? nextPage.value) + 1
  }

  let packGeneration = 0

  async function getPackById(packId: string): Promise<SamplePackRecord | null> {
    const mine = ++packGeneration
    isLoading.value = true
    error.value = null
    let pack: SamplePackRecord | null = null
    try {
      const result = await apiClient.GET<SamplePackRecord>('/api/v1/sample-packs/{pack_id}', {
        params: { path: { pack_id: packId } },
      })
      pack = result.error !== undefined ? null : (result.data ?? null)
    } catch {
      pack = null
    }
    // A pack asked for earlier never replaces the one asked for last.
    if (mine !== packGeneration) return pack
    isLoading.value = false
    currentPack.value = pack
    if (!pack) error.value = PACK_FAILED
    return pack
  }

  return {
    packs,
    total,
    currentPack,
    isLoading,
    isLoadingMore,
    error,
    canLoadMore,
    searchGeneration,
    searchPacks,
    loadMore,
    getPackById,
  }
})
