import { describe, expect, it, vi } from 'vitest'
import type { PagedList, SampleRecord } from '@/core/api/types'
import { sampleRecord } from '../fixtures'
import { collectPackSamples, packButtonLabel, packQueueEntries } from './packDownload'
import { packWord } from './plural'

describe('pack count word', () => {
  it.each([
    [0, 'паков'],
    [1, 'пак'],
    [2, 'пака'],
    [4, 'пака'],
    [5, 'паков'],
    [11, 'паков'],
    [21, 'паков'],
    [22, 'паков'],
    [25, 'паков'],
  ])('%i %s', (count, word) => expect(packWord(count)).toBe(word))
})

describe('whole-pack queue entries', () => {
  it.each([
    ['a titled wav', { title: 'Kick 01', file_path: 'samples/p/x.wav' }, 'Kick 01', 'Kick 01.wav'],
    ['an mp3 keeps its format', { title: 'Loop: 120/4', file_path: 'samples/p/take.mp3' }, 'Loop: 120/4', 'Loop: 120/4.mp3'],
    ['no extension falls back to wav', { title: 'Pad', file_path: 'samples/p.v2/take' }, 'Pad', 'Pad.wav'],
    ['no title is named by position', { title: '', file_path: 'x.flac' }, 'sample-2', 'sample-2.flac'],
  ])('%s', (_, over, title, filename) => {
    const samples = [sampleRecord('first'), sampleRecord('s2', over as Partial<SampleRecord>)]
    const entry = packQueueEntries('pack-9', 'Drums', samples)[1]
    expect(entry).toEqual({ id: 'pack-9-s2', sampleId: 's2', packId: 'pack-9', packTitle: 'Drums', title, filename })
  })

  it('a pack without a title gets the fallback folder', () => {
    expect(packQueueEntries('p', '', [sampleRecord('a')])[0].packTitle).toBe('lirvat-pack')
  })
})

describe('collecting a pack', () => {
  const page = (n: number, size: number, totalPages: number): Partial<PagedList<SampleRecord>> => ({
    items: Array.from({ length: size }, (_, i) => sampleRecord(`p${n}-${i}`)),
    page: n,
    total_pages: totalPages,
  })

  it('asks page 1, then the rest four at a time, keeping page order', async () => {
    const asked: number[][] = []
    let group: number[] = []
    const pending: Array<() => void> = []
    const fetchPage = vi.fn((n: number) => {
      if (n === 1) return Promise.resolve(page(1, 50, 7))
      group.push(n)
      return new Promise<Partial<PagedList<SampleRecord>> | null>((resolve) =>
        // Later pages answer first: the order must still be by page.
        pending.push(() => resolve(n === 4 ? null : page(n, n === 7 ? 3 : 50, 7))),
      )
    })
    const done = collectPackSamples(fetchPage)
    for (let round = 0; round < 2; round++) {
      await vi.waitFor(() => expect(pending.length).toBeGreaterThan(0))
      asked.push(group)
      group = []
      pending.splice(0).reverse().forEach((answer) => answer())
    }
    const samples = await done
    expect(asked).toEqual([[2, 3, 4, 5], [6, 7]])
    const pagesInOrder = [...new Set(samples.map((s) => s.id.split('-')[0]))]
    expect(pagesInOrder).toEqual(['p1', 'p2', 'p3', 'p5', 'p6', 'p7'])
    expect(samples).toHaveLength(50 * 5 + 3)
  })

  it('an empty first page collects nothing', async () => {
    const fetchPage = vi.fn(async () => page(1, 0, 3))
    expect(await collectPackSamples(fetchPage)).toEqual([])
    expect(fetchPage).toHaveBeenCalledTimes(1)
  })
})

describe('whole-pack button', () => {
  it.each([
    [true, 'done', 'Подготовка...'],
    [false, 'downloading', 'Загрузка...'],
    [false, 'queued', 'В очереди'],
    [false, 'done', 'Загружено'],
    [false, 'partial', 'Скачать весь пак'],
    [false, 'none', 'Скачать весь пак'],
  ] as const)('preparing %s, state %s: %s', (preparing, status, label) => {
    expect(packButtonLabel(preparing, status)).toBe(label)
  })
})
