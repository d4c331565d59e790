import { describe, expect, it } from 'vitest'
import {
  composeKey,
  defaultFilters,
  filtersFromQuery,
  filtersToQuery,
  filtersToSearchQuery,
  splitKey,
  textReplacesSearch,
  type FilterModel,
} from './filterModel'

const model = (over: Partial<FilterModel>): FilterModel => ({ ...defaultFilters(), ...over })

describe('page address to filters', () => {
  it.each([
    ['empty address', {}, defaultFilters()],
    ['text and maximum tempo only', { q: 'kick', bpm_max: '140' }, model({ searchTerm: 'kick', bpm: [0, 140] })],
    [
      'malformed values fall back',
      { tags: '3,,7,x', bpm_min: 'fast', sample_type: 'preset', key: 'H' },
      model({ tags: [3, 7] }),
    ],
    ['zero bounds mean no bound', { bpm_min: '0', bpm_max: '0' }, defaultFilters()],
    ['negative bound is dropped', { bpm_min: '-20' }, defaultFilters()],
    ['minor key and a type', { key: 'C#m', sample_type: 'one_shot' }, model({ key: 'C#m', sample_type: 'one_shot' })],
    ['repeated key takes the first', { q: ['a', 'b'] }, model({ searchTerm: 'a' })],
  ])('%s', (_, query, expected) => {
    expect(filtersFromQuery(query)).toEqual(expected)
  })
})

describe('filters to the address and to the search', () => {
  it.each([
    ['defaults', defaultFilters(), {}, {}],
    ['raised minimum only', model({ bpm: [90, 200] }), { bpm_min: '90' }, { bpm_min: 90 }],
    [
      'everything set',
      model({ tags: [5, 2], bpm: [80, 120], searchTerm: 'pad', key: 'Am', sample_type: 'loop' }),
      { q: 'pad', tags: '5,2', bpm_min: '80', bpm_max: '120', key: 'Am', sample_type: 'loop' },
      { q: 'pad', tags: [5, 2], bpm_min: 80, bpm_max: 120, key: 'Am', sample_type: 'loop' },
    ],
  ])('%s', (_, filters, address, search) => {
    expect(filtersToQuery(filters)).toEqual(address)
    expect(filtersToSearchQuery(filters)).toEqual(search)
    // What goes into the address reads back as the same filters.
    expect(filtersFromQuery(filtersToQuery(filters))).toEqual(filters)
  })

  it('adds the pack of the host and never paging', () => {
    expect(filtersToSearchQuery(defaultFilters(), 'p1')).toEqual({ pack_id: 'p1' })
  })
})

describe('tag-clearing comparison of search texts', () => {
  it.each([
    ['', 'kick', false],
    ['kick', '', false],
    ['kick', 'kicks', false],
    ['kicks', 'kick', false],
    ['kick', 'snare', true],
    ['abcd', 'abxy', false], // exactly half differs
    ['abcd', 'axyz', true],
    ['a', 'b', true],
  ])('%j -> %j clears: %s', (previous, next, clears) => {
    expect(textReplacesSearch(previous, next)).toBe(clears)
  })
})

describe('key composition', () => {
  it.each([
    [null, { note: null, mode: null }],
    ['Am', { note: 'A', mode: 'minor' }],
    ['F#', { note: 'F#', mode: 'major' }],
  ])('%s splits', (key, parts) => {
    expect(splitKey(key)).toEqual(parts)
  })

  it.each([
    ['A', 'minor', 'Am'],
    ['C', 'minor', 'Cm'],
    ['C', null, 'C'],
    [null, 'minor', null],
    ['G#', 'major', 'G#'],
  ] as const)('%s in %s composes %s', (note, mode, key) => {
    expect(composeKey(note, mode)).toBe(key)
  })
})
