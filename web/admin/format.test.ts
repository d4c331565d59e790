import { describe, expect, it } from 'vitest'
import { adminClock, adminCount, adminDate } from './format'

describe('admin formats', () => {
  it.each([
    [1, '1 пак'],
    [2, '2 пака'],
    [4, '4 пака'],
    [5, '5 паков'],
    [11, '11 паков'],
    [21, '21 паков'],
    [0, '0 паков'],
  ])('%i packs read "%s"', (count, text) => {
    expect(adminCount(count, 'пак', 'пака', 'паков')).toBe(text)
  })

  it.each([
    ['2026-03-05T12:00:00', 'Mar 5, 2026'],
    ['', ''],
    ['not a date', ''],
  ])('the date %j reads %j', (text, shown) => {
    expect(adminDate(text)).toBe(shown)
  })

  it.each([
    [new Date(2026, 0, 2, 9, 5, 31).toISOString(), '09:05:31'],
    [null, '—'],
    ['garbage', '—'],
  ])('the time %j reads %j', (text, shown) => {
    expect(adminClock(text)).toBe(shown)
  })
})
