// The files of an upload wizard's second step and the run that uploads
// them: each row asks for a slot, PUTs its (prepared) file and creates its
// sample, the whole chain repeated on failure, by a given number of workers
// that take the queued rows in list order.
import { computed, reactive } from 'vue'
import { pluralForm } from '@/catalogue/pages/plural'
import { putToSlot } from '@/core/api/upload'
import type { UploadSlot } from '@/core/api/types'
import { withRetries } from '@/creator/prepare'
import type { Reply } from './request'

export type UploadRowStatus = 'queued' | 'uploading' | 'done' | 'error'

export interface UploadRow {
  id: number
  file: File
  status: UploadRowStatus
  message: string
  sampleId: string | null
}

export const ROW_UPLOADING = 'Загрузка…'
export const ROW_DONE = 'Загружен'
export const SAMPLE_CREATE_FAILED = 'Ошибка создания семпла'

/** What one page's upload needs from the service. */
export interface UploadChain {
  /** The file as it is to be sent (re-encoded), made just before its own upload. */
  prepare(file: File): Promise<File>
  requestSlot(): Promise<Reply<UploadSlot>>
  /** The failure text when no slot came. */
  slotFailed: string
  /** Creates the sample from the uploaded object; `picked` is the file as the user chose it. */
  createSample(picked: File, objectKey: string): Promise<Reply<{ id: string }>>
  /** Attaches the new sample to the pack; its outcome is not examined. */
  attach(sampleId: string): Promise<unknown>
}

/**
 * Slot, PUT of the prepared file, and the sample created from it: the new
 * sample's id, or a rejection with the failure's text.
 */
export async function sendSample(file: File, picked: File, chain: Omit<UploadChain, 'prepare' | 'attach'>): Promise<string> {
  const slot = await chain.requestSlot()
  failOnNoAnswer(slot)
  if (!slot.ok || !slot.data?.upload_url) throw new Error(chain.slotFailed)
  const status = await putToSlot(slot.data, file, file.type || 'audio/wav')
  if (status < 200 || status >= 300) throw new Error(`S3: ${status}`)
  const created = await chain.createSample(picked, slot.data.object_key)
  failOnNoAnswer(created)
  if (!created.ok || !created.data?.id) throw new Error(created.detail ?? SAMPLE_CREATE_FAILED)
  return created.data.id
}

/** One row from queued to done or error. Never rejects. */
export async function uploadRow(row: UploadRow, chain: UploadChain): Promise<void> {
  row.status = 'uploading'
  row.message = ROW_UPLOADING
  try {
    const file = await chain.prepare(row.file)
    row.sampleId = await withRetries(() => sendSample(file, row.file, chain))
    await chain.attach(row.sampleId).catch(() => undefined)
    row.status = 'done'
    row.message = ROW_DONE
  } catch (e) {
    row.status = 'error'
    row.message = e instanceof Error ? e.message : String(e)
  }
}

function failOnNoAnswer(reply: Reply<unknown>) {
  if (reply.networkError !== null) throw new Error(reply.networkError)
}

/**
 * Uploads the rows queued now (rows added meanwhile wait), `workers` at a
 * time; each worker takes the next row in list order when it is free. A
 * row removed from `rows` before its turn is skipped.
 */
export async function uploadQueued(rows: readonly UploadRow[], chain: UploadChain, workers = 1): Promise<void> {
  const queued = rows.filter((r) => r.status === 'queued')
  let next = 0
  const worker = async () => {
    while (next < queued.length) {
      const row = queued[next++]
      if (rows.includes(row)) await uploadRow(row, chain)
    }
  }
  await Promise.all(Array.from({ length: Math.max(1, workers) }, worker))
}

/** "1 файл", "3 файла", "21 файлов": the system's one count rule. */
export const filesLabel = (count: number) => `${count} ${pluralForm(count, 'файл', 'файла', 'файлов')}`

/** The chosen folder's name from a file picked with its folder, or null. */
export function folderName(file: File): string | null {
  const parts = (file.webkitRelativePath || '').split('/')
  return parts.length > 1 ? parts[0] : null
}

/** The rows of a wizard's file step and their upload runs. */
export function useUploadRows(chain: UploadChain, options: { workers?: number } = {}) {
  const rows = reactive<UploadRow[]>([])
  const state = reactive({ uploading: false, uploadStarted: false })
  let nextRowId = 0

  const doneCount = computed(() => rows.filter((r) => r.status === 'done').length)
  const percent = computed(() => (rows.length ? Math.round((doneCount.value / rows.length) * 100) : 0))
  const allFinished = computed(() => rows.length > 0 && rows.every((r) => r.status === 'done' || r.status === 'error'))

  /** Adds a batch; a file with the name and size of one already listed is left out. */
  function add(files: readonly File[]): void {
    const known = new Set(rows.map((r) => `${r.file.name}\u0000${r.file.size}`))
    for (const file of files) {
      if (known.has(`${file.name}\u0000${file.size}`)) continue
      rows.push({ id: nextRowId++, file, status: 'queued', message: '', sampleId: null })
    }
  }

  function remove(id: number): void {
    const index = rows.findIndex((r) => r.id === id)
    if (index >= 0 && rows[index].status !== 'uploading') rows.splice(index, 1)
  }

  async function run(): Promise<void> {
    if (state.uploading) return
    state.uploading = true
    state.uploadStarted = true
    try {
      await uploadQueued(rows, chain, options.workers)
    } finally {
      state.uploading = false
    }
  }

  return { rows, state, doneCount, percent, allFinished, add, remove, run }
}
