import { describe, expect, it } from 'vitest'
import type { TagRecord } from '@/core/api/types'
import { confidenceHint, groupPackTags, tagUnion } from './tags'

const tag = (id: number, name: string, category: string): TagRecord => ({ id, name, category: category as TagRecord['category'] })
const dark = tag(11, 'dark', 'mood')
const trap = tag(4, 'trap', 'genre')
const drums = tag(6, 'drums', 'instrument')
const odd = tag(30, 'glitch', 'texture')
const bare = { id: 31, name: 'misc', category: null } as unknown as TagRecord

describe('pack tags', () => {
  it('takes each tag once in the order first met', () => {
    expect(tagUnion([{ tags: [dark, trap] }, { tags: [] }, { tags: [trap, drums, dark] }]).map((t) => t.id)).toEqual([11, 4, 6])
  })

  it('groups in the order groups first come, labels unlisted categories by name and a missing one as other', () => {
    const groups = groupPackTags([dark, trap, odd, drums, bare, tag(12, 'happy', 'mood')], '')
    expect(groups.map((g) => [g.label, g.tags.map((t) => t.name)])).toEqual([
      ['Настроение', ['dark', 'happy']],
      ['Жанр', ['trap']],
      ['texture', ['glitch']],
      ['Инструмент', ['drums']],
      ['Другое', ['misc']],
    ])
  })

  it('filters by the trimmed text, case aside', () => {
    expect(groupPackTags([dark, trap, drums], '  DR ').map((g) => g.tags.map((t) => t.name))).toEqual([['drums']])
    expect(groupPackTags([dark], 'zzz')).toEqual([])
  })

  it.each([
    [0.1, 'Много тегов, выше шум'],
    [0.25, 'Баланс точности и охвата'],
    [0.6, 'Баланс точности и охвата'],
    [0.65, 'Мало тегов, выше точность'],
  ])('hints %d as %s', (value, hint) => expect(confidenceHint(value)).toBe(hint))
})
