// The first 100 tags, for naming and offering tags in the filter panel.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { apiClient } from '@/core/api/client'
import type { PagedList, TagRecord } from '@/core/api/types'

export const TAGS_FAILED = 'Failed to load tags'

export const useTagStore = defineStore('tag', () => {
  const allTags = ref<TagRecord[]>([])
  const isLoading = ref(false)
  const error = ref<string | null>(null)

  async function fetchAllTags(): Promise<void> {
    isLoading.value = true
    error.value = null
    try {
      const result = await apiClient.GET<PagedList<TagRecord>>('/api/v1/tags', { params: { query: { limit: 100 } } })
      if (result.error !== undefined || !result.data) error.value = TAGS_FAILED
      else allTags.value = result.data.items ?? []
    } catch {
      error.value = TAGS_FAILED
    } finally {
      isLoading.value = false
    }
  }

  return { allTags, isLoading, error, fetchAllTags }
})
