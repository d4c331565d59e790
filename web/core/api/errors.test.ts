import { describe, expect, it } from 'vitest'
import { errorDetail } from './errors'

describe('errorDetail', () => {
  it.each([
    [{ detail: 'Пак не найден' }, 'Пак не найден'],
    [{ detail: ['a', 'b'] }, 'a, b'],
    [{ detail: [{ msg: 'field required' }, 'x'] }, 'field required, x'],
    ['Bad gateway', 'Bad gateway'],
    [{ detail: { code: 'subscription_required' } }, null],
    [{ detail: [] }, null],
    [{}, null],
    [undefined, null],
    ['', null],
  ])('%j → %j', (error, text) => {
    expect(errorDetail(error)).toBe(text)
  })
})
