import { describe, expect, it } from 'vitest'
import type { SamplePackRecord } from '@/core/api/types'
import { csvField, csvFileName, packsCsv } from './csv'

const pack = (over: Partial<SamplePackRecord>): SamplePackRecord => ({
  id: 'p1',
  title: 'T',
  moderation_status: 'approved',
  created_at: '2026-03-05T10:00:00Z',
  ...over,
})

describe('csvField', () => {
  it.each([
    ['plain', 'Dark Trap', 'Dark Trap'],
    ['comma', 'a, b', '"a, b"'],
    ['quote', 'say "hi"', '"say ""hi"""'],
    ['line feed', 'one\ntwo', '"one\ntwo"'],
    ['carriage return inside', 'one\rtwo', '"one\rtwo"'],
    ['missing', null, ''],
    ['undefined', undefined, ''],
    ['formula', '=SUM(A1)', "'=SUM(A1)"],
    ['minus', '-1', "'-1"],
    ['plus', '+7 999', "'+7 999"],
    ['at', '@x', "'@x"],
    ['tab first', '\tx', "'\tx"],
    ['carriage return first', '\rx', `"'\rx"`],
    ['formula with comma', '=A1,B1', `"'=A1,B1"`],
    ['equals later', 'a=b', 'a=b'],
  ])('%s', (_, value, expected) => {
    expect(csvField(value)).toBe(expected)
  })
})

describe('packsCsv', () => {
  it('starts with the BOM, joins lines with CR LF and ends without a break', () => {
    const text = packsCsv([pack({ description: 'x' }), pack({ id: 'p2', title: 'U' })])
    expect(text).toBe(
      '\uFEFFid,title,description,created_at,creator\r\n' +
        'p1,T,x,2026-03-05T10:00:00Z,\r\n' +
        'p2,U,,2026-03-05T10:00:00Z,',
    )
  })

  it.each([
    ['user name', { creator: { username: 'beat' }, created_by: 'u-1' }, 'beat'],
    ['id without a user name', { creator: null, created_by: 'u-1' }, 'u-1'],
    ['empty user name', { creator: { username: '' }, created_by: 'u-1' }, 'u-1'],
    ['neither', {}, ''],
  ])('creator from the %s', (_, over, creator) => {
    expect(packsCsv([pack(over)]).split('\r\n')[1].split(',').at(-1)).toBe(creator)
  })

  it('is the header alone for no packs', () => {
    expect(packsCsv([])).toBe('\uFEFFid,title,description,created_at,creator')
  })
})

describe('csvFileName', () => {
  it('names the UTC day: 01:00 at UTC+3 is still the day before', () => {
    expect(csvFileName(new Date('2026-03-06T01:00:00+03:00'))).toBe('packs-2026-03-05.csv')
    expect(csvFileName(new Date('2026-12-31T23:59:59Z'))).toBe('packs-2026-12-31.csv')
  })
})
