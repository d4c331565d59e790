import { describe, expect, it } from 'vitest'
import { parseStoredQueue, storedQueueText, storedSize } from './queue'
import type { DownloadQueueItem, DownloadStatus } from './types'

function row(n: number, status: DownloadStatus, title = `Loop ${n}`): DownloadQueueItem {
  return {
    id: `p-${n}`,
    sampleId: String(n),
    packId: 'p',
    packTitle: 'Pack',
    title,
    filename: `${title}.wav`,
    status,
    progress: status === 'done' ? 100 : 0,
    addedAt: 1_700_000_000_000 + n,
  }
}

/** Newest first, as the queue keeps them: row 0 is the newest. */
const list = (statuses: DownloadStatus[], title?: (n: number) => string) =>
  statuses.map((status, n) => row(n, status, title?.(n)))

const ids = (text: string) => (JSON.parse(text) as DownloadQueueItem[]).map((item) => item.sampleId)

describe('the stored list within the storage budget', () => {
  it('costs a byte a character, two once any character is past U+00FF', () => {
    expect(storedSize('abcé')).toBe(4)
    expect(storedSize('abcУ')).toBe(8)
  })

  const cyrillic = (n: number) => `Удар ${n}`
  const sizeOf = (items: DownloadQueueItem[]) => storedSize(JSON.stringify(items))
  const statuses: DownloadStatus[] = ['done', 'queued', 'error', 'done', 'downloading', 'done', 'error', 'queued']

  it.each([
    {
      what: 'a list that fits is stored whole',
      items: list(statuses, cyrillic),
      budget: (all: number) => all,
      kept: ['0', '1', '2', '3', '4', '5', '6', '7'],
    },
    {
      what: 'the oldest finished rows go first; unfinished ones stay wherever they stand',
      items: list(statuses, cyrillic),
      budget: (all: number) => all - 1,
      kept: ['0', '1', '2', '3', '4', '5', '7'],
    },
    {
      what: 'a tight budget keeps every unfinished row and the newest history that fits',
      items: list(statuses, cyrillic),
      budget: (all: number) => Math.floor(all * 0.6),
      kept: ['0', '1', '4', '7'],
    },
    {
      what: 'only unfinished rows are never dropped, even past the budget',
      items: list(['queued', 'done', 'downloading'], cyrillic),
      budget: () => 10,
      kept: ['0', '2'],
    },
    {
      what: 'a list of plain Latin titles counts a byte a character',
      items: list(statuses),
      budget: (all: number) => all,
      kept: ['0', '1', '2', '3', '4', '5', '6', '7'],
    },
  ])('$what', ({ items, budget, kept }) => {
    const limit = budget(sizeOf(items))
    const { text, dropped } = storedQueueText(items, limit)
    expect(ids(text)).toEqual(kept)
    expect(dropped).toBe(items.length - kept.length)
    const active = items.filter((item) => item.status === 'queued' || item.status === 'downloading').length
    if (kept.length > active) expect(storedSize(text)).toBeLessThanOrEqual(limit)
    expect(JSON.parse(text)).toEqual(items.filter((item) => kept.includes(item.sampleId)))
  })

  // A list near the budget: an unfinished row of long plain text, then seven
  // finished rows (1 the newest, 7 the oldest); `wide` rows have a Cyrillic
  // title. The budget is what the list costs without the rows in `without`,
  // at a byte a character (`bytes` 1) or two.
  const nearBudget = (wide: number[]) =>
    list(['queued', 'done', 'error', 'done', 'done', 'error', 'done', 'done'], (n) =>
      wide.includes(n) ? `Удар ${n}` : n === 0 ? 'Long loop '.repeat(300) : `Loop ${n}`,
    )
  const costWithout = (items: DownloadQueueItem[], without: string[], bytes: number) =>
    JSON.stringify(items.filter((item) => !without.includes(item.sampleId))).length * bytes
  it.each([
    { what: 'a wide finished row that is the newest goes alone', wide: [1], without: ['1'], bytes: 1, dropped: ['1'] },
    { what: 'a wide finished row in the middle goes alone', wide: [4], without: ['4'], bytes: 1, dropped: ['4'] },
    { what: 'a wide finished row that is the oldest goes alone', wide: [7], without: ['7'], bytes: 1, dropped: ['7'] },
    { what: 'two wide finished rows go, the plain history stays', wide: [2, 5], without: ['2', '5'], bytes: 1, dropped: ['2', '5'] },
    { what: 'the oldest plain row goes when that is enough at two bytes', wide: [1], without: ['7'], bytes: 2, dropped: ['7'] },
    { what: 'a wide unfinished row keeps two bytes: the oldest finished rows go', wide: [0, 2], without: ['6', '7'], bytes: 2, dropped: ['6', '7'] },
  ])('near the budget, only what must go is dropped: $what', ({ wide, without, bytes, dropped }) => {
    const items = nearBudget(wide)
    const budget = costWithout(items, without, bytes)
    const { text, dropped: count } = storedQueueText(items, budget)
    expect(items.map((item) => item.sampleId).filter((id) => !ids(text).includes(id))).toEqual(dropped)
    expect(count).toBe(dropped.length)
    expect(storedSize(text)).toBeLessThanOrEqual(budget)
  })

  it('keeps 5 packs of 1,000 rows with long Cyrillic names within the budget, newest first', () => {
    const packs = Array.from({ length: 5 }, (_, p) => `Ночной город — звуки пустых улиц, дождя и далёких поездов, записанные на плёнку, том ${p}`)
    const items = packs.flatMap((packTitle, p) =>
      Array.from({ length: 1000 }, (_, n) => ({
        ...row(p * 1000 + n, p === 0 && n < 300 ? 'queued' : 'done', `Атмосферная петля с виниловым треском и эхом ${p}-${n}`),
        packTitle,
        savedPath: `/home/user/Загрузки/${packTitle}/Атмосферная петля ${p}-${n}.wav`,
      })),
    )
    const { text, dropped } = storedQueueText(items)
    expect(dropped).toBeGreaterThan(0)
    expect(storedSize(text)).toBeLessThanOrEqual(4 * 1024 * 1024)
    const stored = ids(text)
    expect(stored).toEqual(items.slice(0, stored.length).map((item) => item.sampleId))
  })
})

describe('reading the stored list', () => {
  const good = row(1, 'done')
  it.each([
    ['an id that is a number', { ...good, id: 5 }],
    ['an unknown status', { ...good, status: 'zzz' }],
    ['a progress that is text', { ...good, progress: 'x' }],
    ['no pack title', { ...good, packTitle: undefined }],
    ['no time', { ...good, addedAt: null }],
    ['an error that is not text', { ...good, status: 'error', error: { code: 1 } }],
    ['a refusal code that is not text', { ...good, status: 'error', error: 'x', refusalCode: 403 }],
    ['a saved path that is not text', { ...good, savedPath: 7 }],
    ['a null', null],
    ['a list', [good]],
  ])('drops a value with %s and keeps the rows beside it', (_what, bad) => {
    const text = JSON.stringify([row(0, 'queued'), bad, good])
    expect(parseStoredQueue(text).map((item) => item.sampleId)).toEqual(['0', '1'])
  })

  it('reads rows as earlier versions stored them, beside rows that keep the refusal that stopped them', () => {
    const before = { ...row(2, 'error'), error: 'Подпишитесь' }
    const refused = { ...row(3, 'error'), error: 'Подпишитесь', refusalCode: 'subscription_required' }
    expect(parseStoredQueue(JSON.stringify([before, refused]))).toEqual([before, refused])
  })

  it('reads a list of nothing but broken rows as empty', () => {
    expect(parseStoredQueue('[{"id":5,"status":"zzz","progress":"x"},{"sampleId":null}]')).toEqual([])
  })
})
