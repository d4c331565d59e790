// A wizard's last step: the pack's samples a hundred at a time, the tags
// gathered from them, and a re-read of the pages shown every few seconds
// while the service is still processing some of them.
import { computed, onScopeDispose, ref, shallowRef, watch } from 'vue'
import type { ApiResult } from '@/core/api/client'
import type { PagedList, SampleRecord, TagRecord } from '@/core/api/types'
import { createRequests } from './request'

export const SAMPLE_PAGE_SIZE = 100
export const REFRESH_DELAY_MS = 4000

/** `packTags` with every tag of `samples` not yet in it appended, in first-seen order. */
export function mergePackTags(packTags: readonly TagRecord[], samples: readonly SampleRecord[]): TagRecord[] {
  const merged = [...packTags]
  const seen = new Set(merged.map((t) => t.id))
  for (const sample of samples) {
    for (const tag of sample.tags ?? []) {
      if (!seen.has(tag.id)) {
        seen.add(tag.id)
        merged.push(tag)
      }
    }
  }
  return merged
}

export function isProcessing(sample: SampleRecord): boolean {
  return Boolean(sample.processing_status) && sample.processing_status !== 'ready'
}

export type FetchSamplePage = (page: number, limit: number) => Promise<ApiResult<PagedList<SampleRecord>>>

/**
 * The list of one pack's samples. Call within a component's setup (or an
 * effect scope): leaving it cancels the refresh, and a refresh still in
 * flight then schedules none.
 */
export function useSampleList(fetchPage: FetchSamplePage, options: { refreshDelayMs?: number } = {}) {
  const delay = options.refreshDelayMs ?? REFRESH_DELAY_MS
  const samples = shallowRef<SampleRecord[]>([])
  const total = ref(0)
  const page = ref(1)
  const loadingSamples = ref(false)
  const loadingMore = ref(false)
  const packTags = shallowRef<TagRecord[]>([])
  const requests = createRequests()
  const processing = computed(() => samples.value.some(isProcessing))

  /** Page 1 afresh; pages asked for before are outdated. */
  async function load(): Promise<void> {
    requests.outdate()
    loadingMore.value = false
    samples.value = []
    packTags.value = []
    page.value = 1
    const reply = await requests.run(loadingSamples, () => fetchPage(1, SAMPLE_PAGE_SIZE))
    if (!reply?.ok || !Array.isArray(reply.data?.items)) return
    samples.value = reply.data.items
    total.value = reply.data.total ?? 0
    packTags.value = mergePackTags([], reply.data.items)
  }

  async function loadMore(): Promise<void> {
    if (loadingMore.value || samples.value.length >= total.value) return
    const next = page.value + 1
    const reply = await requests.run(loadingMore, () => fetchPage(next, SAMPLE_PAGE_SIZE))
    if (!reply?.ok || !Array.isArray(reply.data?.items)) return
    page.value = next
    samples.value = [...samples.value, ...reply.data.items]
    packTags.value = mergePackTags(packTags.value, reply.data.items)
  }

  // The refresh: one scheduled at a time, the next only after it finished.
  let timer: ReturnType<typeof setTimeout> | null = null
  let refreshing = false
  let disposed = false

  function schedule() {
    if (disposed || timer || refreshing) return
    timer = setTimeout(() => {
      timer = null
      void refresh()
    }, delay)
  }

  function cancel() {
    if (timer) clearTimeout(timer)
    timer = null
  }

  async function refresh(): Promise<void> {
    refreshing = true
    const current = requests.stamp()
    try {
      const pages = Math.max(1, Math.ceil(samples.value.length / SAMPLE_PAGE_SIZE))
      for (let n = 1; n <= pages && !disposed; n++) {
        const reply = await requests.run(null, () => fetchPage(n, SAMPLE_PAGE_SIZE))
        if (!current() || disposed) return
        if (!reply?.ok || !Array.isArray(reply.data?.items)) continue
        const fresh = new Map(reply.data.items.map((s) => [s.id, s]))
        samples.value = samples.value.map((s) => fresh.get(s.id) ?? s)
        total.value = reply.data.total ?? total.value
      }
    } finally {
      refreshing = false
      if (processing.value) schedule()
    }
  }

  watch(processing, (now) => (now ? schedule() : cancel()), { immediate: true, flush: 'sync' })
  onScopeDispose(() => {
    disposed = true
    cancel()
    requests.outdate()
  })

  return { samples, total, page, loadingSamples, loadingMore, packTags, processing, load, loadMore }
}
