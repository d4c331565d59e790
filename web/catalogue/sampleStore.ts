// The application-wide sample catalogue: the current search, favourites,
// single samples for the sample page, and the browser download path with
// its disclaimer, gate and drag prompts (the shell renders the dialogs).
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { apiClient } from '@/core/api/client'
import { saveBlob } from '@/core/saveBlob'
import type {
  DownloadLink,
  PagedList,
  SampleRecord,
  SampleSearchPage,
  SampleSearchQuery,
  TagRecord,
} from '@/core/api/types'
import { useSessionStore } from '@/core/session'
import {
  browserFileName,
  disclaimerAccepted,
  recognizeGate,
  recordDisclaimerAccepted,
  type PendingDownload,
  type ShownGateError,
} from './download'

export const SEARCH_FAILED = 'Failed to load samples'

/** How a search that a newer one replaced ends towards its caller. */
export function searchCancelled(): DOMException {
  return new DOMException('search superseded by a newer one', 'AbortError')
}

export function isSearchCancelled(error: unknown): boolean {
  return error instanceof DOMException && error.name === 'AbortError'
}

export const useSampleStore = defineStore('sample', () => {
  const samples = ref<SampleRecord[]>([])
  const suggestedTags = ref<TagRecord[]>([])
  const isLoading = ref(false)
  const error = ref<string | null>(null)
  const page = ref(1)
  const totalPages = ref(0)
  const total = ref(0)
  const canLoadMore = computed(() => page.value < totalPages.value)

  // Every search starts a generation; answers of an older one are dropped,
  // whether they belong to its first page or to a later one.
  const generation = ref(0)
  let lastQuery: SampleSearchQuery = {}
  let inFlight: AbortController | null = null
  let pageLoad: Promise<void> | null = null

  function takePage(reply: SampleSearchPage) {
    suggestedTags.value = reply.suggested_tags ?? []
    page.value = reply.page ?? page.value
    totalPages.value = reply.total_pages ?? 0
    total.value = reply.total ?? 0
  }

  async function searchSamples(query: SampleSearchQuery = {}): Promise<void> {
    inFlight?.abort()
    const controller = new AbortController()
    inFlight = controller
    const mine = ++generation.value
    pageLoad = null
    isLoading.value = true
    error.value = null
    lastQuery = { ...query }
    let reply: SampleSearchPage | undefined
    try {
      const result = await apiClient.GET<SampleSearchPage>('/api/v1/samples', {
        params: { query: { ...query } },
        signal: controller.signal,
      })
      if (mine !== generation.value) throw searchCancelled()
      reply = result.error ? undefined : result.data
    } catch (e) {
      if (mine !== generation.value) throw searchCancelled()
      reply = undefined
    }
    isLoading.value = false
    if (!reply) {
      error.value = SEARCH_FAILED
      return
    }
    samples.value = reply.items ?? []
    takePage(reply)
  }

  function loadMore(): Promise<void> {
    if (!canLoadMore.value || isLoading.value) return Promise.resolve()
    // One page at a time: a second trigger joins the page already asked for.
    if (pageLoad) return pageLoad
    const mine = generation.value
    const next = page.value + 1
    const load: Promise<void> = (async () => {
      try {
        const result = await apiClient.GET<SampleSearchPage>('/api/v1/samples', {
          params: { query: { ...lastQuery, page: next } },
          signal: inFlight?.signal,
        })
        if (mine !== generation.value || result.error || !result.data) return
        samples.value.push(...(result.data.items ?? []))
        takePage(result.data)
      } catch {
        // A failed page changes nothing; the end marker asks again.
      }
    })()
    pageLoad = load
    // Cleared only by its own end: a newer search may already have dropped it.
    void load.finally(() => {
      if (pageLoad === load) pageLoad = null
    })
    return load
  }

  // Favourites: one request per toggle, and every copy of the sample that a
  // store holds follows its answer.
  const favoriteInFlight = new Set<string>()

  function copiesOf(sampleId: string, extra?: SampleRecord | null): SampleRecord[] {
    const session = useSessionStore()
    const all = [
      ...samples.value,
      ...session.favorites,
      ...session.downloads,
      ...(extra ? [extra] : []),
    ]
    return all.filter((s) => s.id === sampleId)
  }

  /**
   * Flips the favourite of a sample. `sample` is the caller's own copy: its
   * flag is the one the user saw, and it is updated with the others.
   */
  async function toggleFavorite(sampleId: string, sample?: SampleRecord | null): Promise<void> {
    if (favoriteInFlight.has(sampleId)) return
    const copies = copiesOf(sampleId, sample)
    if (!copies.length) return
    const wasFavorite = !!(sample ?? copies[0]).is_favorite
    favoriteInFlight.add(sampleId)
    try {
      const path = '/api/v1/samples/{sample_id}/favorite'
      const init = { params: { path: { sample_id: sampleId } } }
      const result = wasFavorite ? await apiClient.DELETE(path, init) : await apiClient.POST(path, init)
      if (result.error !== undefined || !result.response.ok) return
      for (const copy of copiesOf(sampleId, sample)) copy.is_favorite = !wasFavorite
    } catch (e) {
      console.warn('[favorite] toggle failed:', e)
    } finally {
      favoriteInFlight.delete(sampleId)
    }
  }

  async function getSample(sampleId: string): Promise<SampleRecord | null> {
    try {
      const result = await apiClient.GET<SampleRecord>('/api/v1/samples/{sample_id}', {
        params: { path: { sample_id: sampleId } },
      })
      return result.error ? null : (result.data ?? null)
    } catch {
      return null
    }
  }

  async function getSimilarSamples(sampleId: string, limit = 8): Promise<SampleRecord[]> {
    try {
      const result = await apiClient.GET<Partial<PagedList<SampleRecord>>>('/api/v1/samples/{sample_id}/similar', {
        params: { path: { sample_id: sampleId }, query: { limit } },
      })
      return result.error ? [] : (result.data?.items ?? [])
    } catch {
      return []
    }
  }

  // Disclaimer, gate and drag prompts.
  const showDownloadDisclaimer = ref(false)
  const pendingDownload = ref<PendingDownload | null>(null)
  const downloadGateError = ref<ShownGateError | null>(null)
  const pendingDownloadAfterGate = ref<PendingDownload | null>(null)
  const showDragRequiresDownload = ref(false)
  const pendingDragSampleId = ref<string | null>(null)

  async function requestDownload(sampleId: string, suggestedFilename?: string): Promise<void> {
    if (disclaimerAccepted()) {
      await downloadSample(sampleId, suggestedFilename)
      return
    }
    pendingDownload.value = { sampleId, suggestedFilename }
    showDownloadDisclaimer.value = true
  }

  async function acceptDownloadDisclaimer(): Promise<void> {
    recordDisclaimerAccepted()
    showDownloadDisclaimer.value = false
    const pending = pendingDownload.value
    pendingDownload.value = null
    if (pending) await downloadSample(pending.sampleId, pending.suggestedFilename)
  }

  /** "Скачать снова" of a refusal that came from elsewhere (the desktop queue, a drag). */
  let retryAfterGate: (() => void) | null = null

  function clearDownloadGateError() {
    downloadGateError.value = null
    pendingDownloadAfterGate.value = null
    retryAfterGate = null
  }

  /**
   * Explains a refusal met outside the browser download; `retry` is what
   * "Скачать снова" does. One explanation at a time: false when another is
   * still open.
   */
  function showDownloadGate(gate: ShownGateError, retry: () => void): boolean {
    if (downloadGateError.value) return false
    clearDownloadGateError()
    downloadGateError.value = gate
    retryAfterGate = retry
    return true
  }

  async function downloadSample(sampleId: string, suggestedFilename?: string): Promise<string | null> {
    clearDownloadGateError()
    try {
      const result = await apiClient.GET<DownloadLink>('/api/v1/samples/{sample_id}/download', {
        params: { path: { sample_id: sampleId } },
      })
      // An empty failure body reaches here without `error`: it is still a refusal.
      if (!result.response.ok) {
        const gate = recognizeGate(result.response.status, result.error)
        if (gate) {
          downloadGateError.value = gate
          pendingDownloadAfterGate.value = { sampleId, suggestedFilename }
        }
        return null
      }
      const url = result.data?.download_url
      if (!url) return null
      const file = await fetch(url, { mode: 'cors' })
      if (!file.ok) return null
      saveBlob(await file.blob(), browserFileName(sampleId, suggestedFilename))
      return url
    } catch (e) {
      console.warn('[download] browser download failed:', e)
      return null
    }
  }

  async function retryDownloadAfterGate(): Promise<void> {
    const pending = pendingDownloadAfterGate.value
    const retry = retryAfterGate
    clearDownloadGateError()
    if (retry) retry()
    else if (pending) await downloadSample(pending.sampleId, pending.suggestedFilename)
  }

  function showDragRequiresDownloadDialog(sampleId: string) {
    pendingDragSampleId.value = sampleId
    showDragRequiresDownload.value = true
  }

  function dismissDragRequiresDownloadDialog() {
    showDragRequiresDownload.value = false
    pendingDragSampleId.value = null
  }

  async function downloadAndDrag(): Promise<void> {
    const sampleId = pendingDragSampleId.value
    dismissDragRequiresDownloadDialog()
    if (sampleId) await requestDownload(sampleId)
  }

  return {
    samples,
    suggestedTags,
    isLoading,
    error,
    page,
    totalPages,
    total,
    canLoadMore,
    generation,
    searchSamples,
    loadMore,
    toggleFavorite,
    getSample,
    getSimilarSamples,
    showDownloadDisclaimer,
    pendingDownload,
    requestDownload,
    acceptDownloadDisclaimer,
    downloadSample,
    downloadGateError,
    pendingDownloadAfterGate,
    clearDownloadGateError,
    showDownloadGate,
    retryDownloadAfterGate,
    showDragRequiresDownload,
    pendingDragSampleId,
    showDragRequiresDownloadDialog,
    dismissDragRequiresDownloadDialog,
    downloadAndDrag,
  }
})
