// The upload run: four workers over the rows queued (the administrators'
// wizard), each row prepared just before its own upload; a row removed
// before its turn is not uploaded.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { uploadQueued, useUploadRows, type UploadChain, type UploadRow } from '@/creator/wizard/uploadRows'
import type { Reply } from '@/creator/wizard/request'
import { UPLOAD_WORKERS } from './adminUploadWizard'

const ok = <T>(data: T): Reply<T> => ({ ok: true, data, status: 200, detail: null, networkError: null })
const refused = (detail: string): Reply<never> => ({ ok: false, status: 422, detail, networkError: null })

async function flush() {
  for (let i = 0; i < 30; i++) await Promise.resolve()
}

/** A chain whose preparation of each file waits until the test lets it go. */
function steppedChain(failing: Set<string>) {
  const started: string[] = []
  const release = new Map<string, () => void>()
  const chain: UploadChain = {
    prepare: (file) =>
      new Promise((resolve) => {
        started.push(file.name)
        release.set(file.name, () => resolve(file))
      }),
    requestSlot: async () => ok({ upload_url: 'http://store/put', object_key: 'k' }),
    slotFailed: 'Ошибка получения URL загрузки',
    createSample: async (picked) => (failing.has(picked.name) ? refused('bad audio') : ok({ id: `id-${picked.name}` })),
    attach: async () => ok(null),
  }
  const finish = async (name: string) => {
    release.get(name)!()
    await flush()
  }
  return { chain, started, finish }
}

const rows = (count: number): UploadRow[] =>
  Array.from({ length: count }, (_, i) => ({ id: i, file: new File(['x'], `r${i + 1}.wav`), status: 'queued', message: '', sampleId: null }))

beforeEach(() => vi.stubGlobal('fetch', vi.fn(async () => new Response(null, { status: 200 }))))
afterEach(() => vi.unstubAllGlobals())

describe('upload run with four workers', () => {
  it('keeps four rows in flight, starts each next row as one ends, takes no row twice', async () => {
    const list = rows(10)
    const { chain, started, finish } = steppedChain(new Set(['r2.wav']))
    let ended = false
    const run = uploadQueued(list, chain, UPLOAD_WORKERS).then(() => (ended = true))
    await flush()
    expect(UPLOAD_WORKERS).toBe(4)
    expect(started).toEqual(['r1.wav', 'r2.wav', 'r3.wav', 'r4.wav'])
    expect(list.map((r) => r.status)).toEqual([...Array(4).fill('uploading'), ...Array(6).fill('queued')])

    await finish('r3.wav')
    expect(started.at(-1)).toBe('r5.wav')
    expect(list[2]).toMatchObject({ status: 'done', message: 'Загружен', sampleId: 'id-r3.wav' })

    // A row that fails three times ends in error; its worker takes the next row.
    await finish('r2.wav')
    expect(list[1]).toMatchObject({ status: 'error', message: 'bad audio' })
    expect(started.at(-1)).toBe('r6.wav')
    expect(list.filter((r) => r.status === 'uploading')).toHaveLength(4)

    for (const name of ['r1.wav', 'r4.wav', 'r5.wav', 'r6.wav', 'r7.wav', 'r8.wav', 'r9.wav']) await finish(name)
    expect(ended).toBe(false)
    await finish('r10.wav')
    await run
    expect(ended).toBe(true)
    expect(started).toEqual(list.map((r) => r.file.name))
    expect(list.map((r) => r.status)).toEqual(['done', 'error', ...Array(8).fill('done')])
  })

  it('skips a queued row removed during the run: one at a time (the authors) or four (the administrators)', async () => {
    for (const workers of [1, UPLOAD_WORKERS]) {
      const { chain, started, finish } = steppedChain(new Set())
      const attached: string[] = []
      chain.attach = async (id) => (attached.push(id), ok(null))
      const upload = useUploadRows(chain, { workers })
      upload.add(rows(workers + 2).map((r) => r.file))
      const run = upload.run()
      await flush()
      // The first row still queued leaves the list while the others upload.
      const removed = upload.rows[workers]
      upload.remove(removed.id)
      // Every row that starts is let go, until none is left.
      for (let i = 0; i < started.length; i++) await finish(started[i])
      await run
      expect(started).not.toContain(removed.file.name)
      expect(attached).not.toContain(`id-${removed.file.name}`)
      expect(upload.rows.map((r) => r.status)).toEqual(Array(workers + 1).fill('done'))
    }
  })
})
