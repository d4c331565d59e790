import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick, watch } from 'vue'
import type { TagRecord } from '@/core/api/types'
import { groupTags, useTagPicker, type TagPage } from './tagPicker'

const tag = (id: number, name: string, category = 'genre'): TagRecord => ({ id, name, category } as TagRecord)

describe('tag picker list', () => {
  it('groups in the fixed category order, filters by name and drops unknown categories', () => {
    const tags = [tag(1, 'Warm', 'character'), tag(2, 'trap'), tag(3, 'Piano', 'instrument'), tag(4, 'odd', 'weird'), tag(5, 'warp', 'other')]
    expect(groupTags(tags, '').map((g) => [g.label, g.tags.map((t) => t.id)])).toEqual([
      ['Жанр', [2]],
      ['Инструмент', [3]],
      ['Характер', [1]],
      ['Другое', [5]],
    ])
    expect(groupTags(tags, ' WAR ').map((g) => g.tags.map((t) => t.name))).toEqual([['Warm'], ['warp']])
  })
})

describe('tag picker paging', () => {
  let answers: { q: string | undefined; page: number; resolve: (p: TagPage | null) => void }[]
  const fetchPage = (q: string | undefined, page: number) =>
    new Promise<TagPage | null>((resolve) => answers.push({ q, page, resolve }))

  beforeEach(() => {
    vi.useFakeTimers()
    answers = []
  })
  afterEach(() => vi.useRealTimers())

  async function answer(i: number, items: TagRecord[], page: number, total: number) {
    answers[i].resolve({ items, page, total })
    await Promise.resolve()
    await Promise.resolve()
  }

  it('opening loads page 1; the end marker appends new tags only; no page past the total', async () => {
    const picker = useTagPicker(fetchPage)
    picker.openPicker()
    expect(answers.map((a) => [a.q, a.page])).toEqual([[undefined, 1]])
    picker.loadNext()
    expect(answers).toHaveLength(1) // still loading
    await answer(0, [tag(1, 'a'), tag(2, 'b')], 1, 3)
    picker.loadNext()
    await answer(1, [tag(2, 'b'), tag(3, 'c')], 2, 3)
    expect(picker.tags.value.map((t) => t.id)).toEqual([1, 2, 3])
    picker.loadNext()
    expect(answers).toHaveLength(2)
  })

  it('a failed page keeps the tags, the total and the page, so the same page is asked again', async () => {
    const picker = useTagPicker(fetchPage)
    picker.openPicker()
    await answer(0, [tag(1, 'a')], 1, 30)
    picker.loadNext()
    answers[1].resolve(null)
    await Promise.resolve()
    await Promise.resolve()
    expect([picker.tags.value.length, picker.total.value, picker.page.value, picker.loading.value]).toEqual([1, 30, 1, false])
    picker.loadNext()
    expect(answers.map((a) => a.page)).toEqual([1, 2, 2])
  })

  it('a new search text reloads page 1 after 300 ms of quiet, and an older page is dropped', async () => {
    const picker = useTagPicker(fetchPage)
    watch(picker.search, picker.onSearchChange)
    picker.openPicker()
    await answer(0, [tag(1, 'a')], 1, 30)
    picker.loadNext()
    picker.search.value = 'tr'
    await nextTick()
    vi.advanceTimersByTime(299)
    picker.search.value = 'tra'
    await nextTick()
    vi.advanceTimersByTime(300)
    expect(answers.map((a) => [a.q, a.page])).toEqual([[undefined, 1], [undefined, 2], ['tra', 1]])
    await answer(2, [tag(9, 'trap')], 1, 1)
    await answer(1, [tag(5, 'e')], 2, 30)
    expect(picker.tags.value.map((t) => t.id)).toEqual([9])
  })

  it('says nothing was found only for a search text with no match and nothing loading', async () => {
    const picker = useTagPicker(fetchPage)
    picker.openPicker()
    await answer(0, [tag(1, 'trap')], 1, 1)
    expect(picker.nothingFound.value).toBe(false)
    picker.search.value = 'zzz'
    expect(picker.nothingFound.value).toBe(true)
  })
})
