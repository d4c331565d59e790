import { describe, expect, it } from 'vitest'
import { pageCount } from '../users/people'
import { awaiting, barColour, barWidth, pagerLine, publicSortAfter, statisticsQuery, TAG_PAGE_SIZE, type TagStatisticsRow } from './tagTable'

const row = (approved: number, total = approved): TagStatisticsRow => ({
  id: approved,
  name: `t${approved}`,
  category: 'genre',
  approved_sample_count: approved,
  total_sample_count: total,
})

describe('tag statistics table', () => {
  it.each([
    ['largest is full', 8, [8, 4, 0], 100, 'bg-primary'],
    ['half', 4, [8, 4, 0], 50, 'bg-primary'],
    ['tiny share floors at 2 %', 1, [200, 1], 2, 'bg-amber-500'],
    ['zero', 0, [8, 0], 2, 'bg-muted-foreground/20'],
    ['all zero: minimum width', 0, [0, 0], 2, 'bg-muted-foreground/20'],
    ['2 is amber', 2, [2], 100, 'bg-amber-500'],
    ['3 is primary', 3, [6, 3], 50, 'bg-primary'],
  ])('bar: %s', (_, count, page, width, colour) => {
    expect(barWidth(count, page.map((n) => row(n)))).toBe(width)
    expect(barColour(count)).toBe(colour)
  })

  it.each([
    [row(2, 5), '+3'],
    [row(5, 5), null],
  ])('awaiting moderation of %o', (r, text) => {
    expect(awaiting(r)).toBe(text)
  })

  it.each([
    [120, 1, 3, '1–50 из 120'],
    [120, 3, 3, '101–120 из 120'],
    [0, 1, 1, '1–0 из 0'],
  ])('%i tags on page %i: %i pages, "%s"', (total, page, pages, line) => {
    expect(pageCount(total, TAG_PAGE_SIZE)).toBe(pages)
    expect(pagerLine(page, total)).toBe(line)
  })

  it('toggles the public sort from any other sort', () => {
    expect(publicSortAfter('name')).toBe('approved_desc')
    expect(publicSortAfter('approved_desc')).toBe('approved_asc')
    expect(publicSortAfter('approved_asc')).toBe('approved_desc')
  })

  it('sends max_approved 0 only for unused tags, and leaves empty filters out', () => {
    const base = { q: '', category: '', sort: 'approved_desc' as const, unusedOnly: false }
    expect(statisticsQuery(base, 2)).toEqual({ page: 2, limit: 50, sort: 'approved_desc' })
    expect(statisticsQuery({ ...base, q: 'ho', category: 'mood', unusedOnly: true }, 1)).toMatchObject({
      q: 'ho',
      category: 'mood',
      max_approved: 0,
    })
  })
})
