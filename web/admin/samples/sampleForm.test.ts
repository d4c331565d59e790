import { describe, expect, it } from 'vitest'
import type { TagRecord } from '@/core/api/types'
import { sampleRecord } from '@/catalogue/fixtures'
import { bpmValue, canCreateTag, createBody, editBody, emptyForm, formOf, matchingTags, sampleListQuery, withAll, withCreatedTag } from './sampleForm'

const TAGS: TagRecord[] = [
  { id: 1, name: 'Trap', category: 'genre' },
  { id: 2, name: 'Dark Trap', category: 'genre' },
  { id: 3, name: 'Piano', category: 'instrument' },
]

describe('the list query', () => {
  it.each([
    ['', 'all', { page: 1, limit: 20 }],
    ['  kick ', 'all', { page: 1, limit: 20, q: 'kick' }],
    ['   ', 'one_shot', { page: 1, limit: 20, sample_type: 'one_shot' }],
  ] as const)('search %j, type %s', (search, type, query) => {
    expect(sampleListQuery(1, search, type)).toEqual(query)
  })
})

describe('the form bodies', () => {
  it.each([
    ['', null],
    ['  ', null],
    ['95', 95],
    [95, 95],
    ['0', 0],
    ['-5', -5],
  ] as const)('tempo %j is sent as %j', (field, bpm) => {
    expect(bpmValue(field)).toBe(bpm)
  })

  it('sends no tags as null when creating and as an empty list when editing', () => {
    const form = { ...emptyForm(), title: ' Kick ' }
    expect(createBody(form, 'samples/u/k1')).toEqual({
      title: 'Kick',
      description: null,
      file_path: 'samples/u/k1',
      sample_type: 'loop',
      tag_ids: null,
      detect_key: true,
      tag_with_lite_tagger: false,
      lite_tag_global_thresh: 0.35,
    })
    expect(editBody(form)).toEqual({ title: 'Kick', description: null, sample_type: 'loop', tag_ids: [], bpm: null, key: null })
    expect(createBody({ ...form, tagIds: [3, 1] }, 'k').tag_ids).toEqual([3, 1])
  })

  it('opens an edit with empty fields for what the sample lacks, and trims what it sends', () => {
    const sample = sampleRecord('s1', { bpm: null, key: null, description: null, sample_type: 'preset', tags: [TAGS[2]] })
    const form = formOf(sample)
    expect(form).toEqual({ title: 'Sample s1', description: '', sampleType: 'preset', bpm: '', key: '', tagIds: [3] })
    expect(editBody({ ...form, description: '  warm  ', key: ' F#m ', bpm: '120' })).toMatchObject({
      description: 'warm',
      key: 'F#m',
      bpm: 120,
    })
  })
})

describe('tags of the form', () => {
  it.each([
    ['', false],
    ['trap', false],
    ['  TRAP ', false],
    ['dark trap', false],
    ['Trapp', true],
    ['   ', false],
    ['Pian', true],
  ])('a create button for %j: %s', (text, shown) => {
    expect(canCreateTag(TAGS, text)).toBe(shown)
  })

  it('filters by a part of the name in any case, all for an empty text', () => {
    expect(matchingTags(TAGS, ' TRAP').map((t) => t.id)).toEqual([1, 2])
    expect(matchingTags(TAGS, '')).toHaveLength(3)
  })

  it('puts a made tag first unless it is listed already', () => {
    const made: TagRecord = { id: 9, name: 'Dub', category: 'other' }
    expect(withCreatedTag(TAGS, made).map((t) => t.id)).toEqual([9, 1, 2, 3])
    expect(withCreatedTag(TAGS, TAGS[1]).map((t) => t.id)).toEqual([1, 2, 3])
  })
})

describe('selection', () => {
  it('"all loaded" adds the loaded ids after the selected ones, each once', () => {
    expect(withAll(['s3', 's9'], ['s1', 's2', 's3'])).toEqual(['s3', 's9', 's1', 's2'])
  })
})
