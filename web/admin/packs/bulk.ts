// The operations over all packs: tag recalculation, CSV export and
// redistribution. Each reads the whole list first (one request at a time)
// and stops with the admin error toast when a page fails, before it
// changes anything.
import { ref, shallowRef, type Ref } from 'vue'
import { apiClient } from '@/core/api/client'
import type { PagedList, SamplePackRecord, UserRecord } from '@/core/api/types'
import { saveBlob } from '@/core/saveBlob'
import { send } from '@/creator/wizard/request'
import { detailOrFallback } from '../request'
import { toastOutcome, useAdminToast } from '../toast'
import { BULK_PAGE_SIZE, readAllPacks, type PackPageRead, type ReadOptions } from './allPacks'
import { CSV_TYPE, csvFileName, packsCsv, utcDay } from './csv'
import { errorsFileName, errorsJson, JSON_TYPE, redistribute, type RedistributionError } from './redistribution'

export const DEFAULT_THRESHOLD = 0.35
export const PACKS_PATH = '/api/v1/admin/sample-packs'

const pageReader =
  (q?: string): PackPageRead =>
  (page) =>
    send(() =>
      apiClient.GET<PagedList<SamplePackRecord>>(PACKS_PATH, {
        params: { query: { page, limit: BULK_PAGE_SIZE, q: q || undefined } },
      }),
    )

export const assignAuthor = (packId: string, userId: string) =>
  apiClient.PATCH(`${PACKS_PATH}/{pack_id}/author`, { params: { path: { pack_id: packId } }, body: { user_id: userId } })

const thrownText = (e: unknown) => String(e)

export interface BulkOptions {
  /** The page's search text as typed; the export sends it. */
  searchText: Ref<string>
  /** The page's list must be read again. */
  onChanged(): void
  now?: () => Date
  random?: () => number
}

export function usePackBulk(options: BulkOptions) {
  const { toast } = useAdminToast()
  const now = options.now ?? (() => new Date())

  async function readAll(fallback: string, q?: string, read?: ReadOptions) {
    const result = await readAllPacks(pageReader(q), read)
    if (!result.ok) toast(detailOrFallback(result.failed, fallback), 'err')
    return result.ok ? result.packs : null
  }

  // Recalculation of every pack's tags.
  const threshold = ref(DEFAULT_THRESHOLD)
  const recalculating = ref(false)
  const recalcDone = ref(0)
  const recalcTotal = ref(0)

  async function recalculateAll(): Promise<void> {
    const thresh = threshold.value.toFixed(2)
    if (recalculating.value || !window.confirm(`Пересчитать теги у всех паков? Порог: ${thresh}`)) return
    recalculating.value = true
    recalcDone.value = recalcTotal.value = 0
    try {
      const packs = await readAll('Error')
      if (!packs) return
      recalcTotal.value = packs.length
      let accepted = 0
      for (const pack of packs) {
        const reply = await send(() =>
          apiClient.POST(`${PACKS_PATH}/{pack_id}/tags/recalculate`, {
            params: { path: { pack_id: pack.id }, query: { global_thresh: threshold.value } },
          }),
        )
        if (reply.ok) accepted++
        recalcDone.value++
      }
      toastOutcome(`Пересчёт запущен для ${accepted} паков (порог ${thresh})`, packs.length - accepted)
    } catch (e) {
      toast(thrownText(e), 'err')
    } finally {
      recalculating.value = false
      recalcDone.value = recalcTotal.value = 0
    }
  }

  // CSV export of the list the search finds.
  const exporting = ref(false)

  async function exportCsv(): Promise<void> {
    if (exporting.value) return
    exporting.value = true
    try {
      const packs = await readAll('Ошибка выгрузки', options.searchText.value)
      if (!packs) return
      saveBlob(new Blob([packsCsv(packs)], { type: CSV_TYPE }), csvFileName(now()))
      toast(`Выгружено ${packs.length} паков`, 'ok')
    } catch (e) {
      toast(thrownText(e), 'err')
    } finally {
      exporting.value = false
    }
  }

  // Redistribution.
  const sources = shallowRef<UserRecord[]>([])
  const recipients = shallowRef<UserRecord[]>([])
  const sameAsSources = ref(true)
  const previewCount = ref<number | null>(null)
  const counting = ref(false)
  const running = ref(false)
  const stopRequested = ref(false)
  const runDone = ref(0)
  const runTotal = ref(0)
  const result = ref<{ ok: number; fail: number } | null>(null)
  const errors = shallowRef<RedistributionError[]>([])

  const effectiveRecipients = () => (sameAsSources.value ? sources.value : recipients.value)

  function sourcePacks() {
    const ids = new Set(sources.value.map((u) => u.id))
    return readAll('Error', undefined, { keep: (p) => Boolean(p.created_by && ids.has(p.created_by)), stopAfterShortPage: true })
  }

  async function countPreview(): Promise<void> {
    if (counting.value || sources.value.length === 0) return
    counting.value = true
    try {
      const packs = await sourcePacks()
      if (packs) previewCount.value = packs.length
    } finally {
      counting.value = false
    }
  }

  async function runRedistribution(): Promise<void> {
    if (running.value) return
    const to = effectiveRecipients()
    if (sources.value.length === 0) return toast('Выберите минимум 1 источника', 'err')
    if (to.length < 2) return toast('Выберите минимум 2 получателя', 'err')
    running.value = true
    stopRequested.value = false
    runDone.value = runTotal.value = 0
    result.value = null
    errors.value = []
    try {
      const packs = await sourcePacks()
      if (!packs) return
      if (packs.length === 0) return toast('У выбранных пользователей нет паков', 'err')
      const outcome = await redistribute(packs, to, {
        assign: assignAuthor,
        stopRequested: () => stopRequested.value,
        onProgress: (done, total) => {
          runDone.value = done
          runTotal.value = total
        },
        random: options.random,
      })
      result.value = { ok: outcome.ok, fail: outcome.fail }
      errors.value = outcome.errors
      if (stopRequested.value) toast(`Остановлено: ${outcome.done}/${outcome.total}`, 'err')
      else toast(`${outcome.ok} ок · ${outcome.fail} ошибок · всего ${outcome.total}`, outcome.fail ? 'err' : 'ok')
      options.onChanged()
    } catch (e) {
      toast(thrownText(e), 'err')
    } finally {
      running.value = false
      runDone.value = runTotal.value = 0
    }
  }

  function downloadErrors(): void {
    saveBlob(new Blob([errorsJson(errors.value)], { type: JSON_TYPE }), errorsFileName(utcDay(now())))
  }

  return {
    threshold,
    recalculating,
    recalcDone,
    recalcTotal,
    recalculateAll,
    exporting,
    exportCsv,
    sources,
    recipients,
    sameAsSources,
    previewCount,
    counting,
    running,
    stopRequested,
    runDone,
    runTotal,
    result,
    errors,
    countPreview,
    runRedistribution,
    downloadErrors,
  }
}
