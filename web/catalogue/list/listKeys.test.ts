import { describe, expect, it } from 'vitest'
import { sampleRecord } from '../fixtures'
import { arrowTarget } from './listKeys'
import { shuffled } from './loadingPhrases'

const list = ['a', 'b', 'c'].map((id) => sampleRecord(id))

describe('arrow keys of a list', () => {
  it.each([
    [null, 1, 0],
    [null, -1, 2],
    ['a', 1, 1],
    ['b', -1, 0],
    ['c', 1, -1],
    ['a', -1, -1],
    ['gone', 1, 0],
  ] as const)('current %s, step %i plays row %i', (current, step, target) => {
    expect(arrowTarget(list, current, step)).toBe(target)
  })

  it('an empty list plays nothing', () => expect(arrowTarget([], null, 1)).toBe(-1))
})

describe('loading phrase order', () => {
  it('keeps every phrase exactly once', () => {
    const items = Array.from({ length: 20 }, (_, i) => i)
    expect(shuffled(items).sort((a, b) => a - b)).toEqual(items)
  })

  it('draws each index from the range not yet placed', () => {
    // A random source at its top end always swaps with the last free place: no change.
    expect(shuffled([1, 2, 3, 4], () => 0.999)).toEqual([1, 2, 3, 4])
    // At 0 every place swaps with the first: a rotation.
    expect(shuffled([1, 2, 3, 4], () => 0)).toEqual([2, 3, 4, 1])
  })
})
