import { describe, expect, it } from 'vitest'
import { serializePath, serializeQuery, UnsafePathParamError } from './serialize'

describe('serializeQuery', () => {
  it.each([
    ['absent, empty list and page 1', { q: undefined, tags: [], page: 1 }, 'page=1'],
    ['a list repeats its key in order', { tags: [3, 5] }, 'tags=3&tags=5'],
    ['null is left out', { q: null, key: 'Am' }, 'key=Am'],
    ['keys keep their order', { page: 2, limit: 20, q: 'kick' }, 'page=2&limit=20&q=kick'],
    ['a slash and spaces are encoded', { q: 'a/b c' }, 'q=a%2Fb%20c'],
    ['an empty text stays', { q: '' }, 'q='],
    ['reserved characters are encoded', { q: 'C#&x=1' }, 'q=C%23%26x%3D1'],
    ['an object becomes key[field]', { range: { min: 90, max: 120 } }, 'range[min]=90&range[max]=120'],
    ['false and zero are values', { flag: false, bpm_min: 0 }, 'flag=false&bpm_min=0'],
    ['nothing at all', {}, ''],
  ])('%s', (_, query, expected) => {
    expect(serializeQuery(query)).toBe(expected)
  })
})

describe('serializePath', () => {
  it.each([
    ['plain id', '/api/v1/samples/{sample_id}', { sample_id: 'smp-01' }, '/api/v1/samples/smp-01'],
    ['slash and query characters are encoded', '/x/{id}', { id: 'a/b?c#d' }, '/x/a%2Fb%3Fc%23d'],
    ['dots inside an id are fine', '/x/{id}', { id: 'v1.2' }, '/x/v1.2'],
    ['numbers', '/tags/{tag_id}', { tag_id: 7 }, '/tags/7'],
    ['two parameters', '/u/{user_id}/p/{pack_id}', { user_id: 'u 1', pack_id: 'p' }, '/u/u%201/p/p'],
  ])('%s', (_, template, params, expected) => {
    expect(serializePath(template, params)).toBe(expected)
  })

  it.each([['.'], ['..'], [''], [undefined], [null]])('refuses %j', (value) => {
    expect(() => serializePath('/api/v1/samples/{sample_id}/favorite', { sample_id: value })).toThrow(
      UnsafePathParamError,
    )
  })
})
