import { afterEach, describe, expect, it } from 'vitest'
import { periodLabel, periodQuery, presetDates, rangeDate, statsTotals, statsTrend, type StatsSeries } from './stats'
import { topTooltip, trendTooltip } from './stats-charts'

const zone = process.env.TZ
afterEach(() => {
  process.env.TZ = zone
})

describe('presetDates', () => {
  it.each([
    ['30d on the last of March', 'UTC', '2026-03-31T12:00:00Z', '30d', { from: '2026-03-01', to: '2026-03-31' }],
    ['7d across a month end', 'UTC', '2026-03-03T08:00:00Z', '7d', { from: '2026-02-24', to: '2026-03-03' }],
    ['90d across a year end', 'UTC', '2026-01-15T08:00:00Z', '90d', { from: '2025-10-17', to: '2026-01-15' }],
    // 7 × 24 hours before 00:30 after the spring change would be the 25th.
    ['7d across a DST change', 'Europe/Berlin', '2026-04-01T22:30:00Z', '7d', { from: '2026-03-26', to: '2026-04-02' }],
    ['00:30 at UTC+3 is still today', 'Europe/Moscow', '2026-03-30T21:30:00Z', '30d', { from: '2026-03-01', to: '2026-03-31' }],
  ] as const)('%s', (_, tz, now, range, expected) => {
    process.env.TZ = tz
    expect(presetDates(range, new Date(now))).toEqual(expected)
  })
})

describe('periodQuery', () => {
  it.each([
    [' 2026-03-01 ', '2026-03-31', { from_ts: '2026-03-01', to_ts: '2026-03-31' }],
    ['', '2026-03-31', { to_ts: '2026-03-31' }],
    ['  ', '', {}],
  ])('%j, %j', (from, to, expected) => {
    expect(periodQuery(from, to)).toEqual(expected)
  })
})

const series = (...points: Array<[string, number, number?]>): StatsSeries => ({
  items: points.map(([period_start, count, distinct_queries]) => ({ period_start, count, distinct_queries })),
})

describe('statsTotals', () => {
  it('sums each series and counts a missing series or a non-number as 0', () => {
    const search = series(['a', 4, 3], ['b', 6, 5], ['c', 1, 2])
    expect(statsTotals({ favorites: series(['a', 1_200], ['b', Number.NaN]), search })).toEqual({
      favorites: 1200,
      downloads: 0,
      searches: 11,
      distinct: 10,
    })
    expect(statsTotals(null)).toEqual({ favorites: 0, downloads: 0, searches: 0, distinct: 0 })
  })
})

describe('statsTrend', () => {
  it('joins the periods of all series in order and fills gaps with 0', () => {
    const day = (d: number) => `2026-03-0${d}T00:00:00+00:00`
    const trend = statsTrend(
      { favorites: series([day(2), 5], [day(1), 1]), downloads: series([day(3), 7]), search: series([day(1), 9]) },
      'day',
    )
    expect(trend).toEqual({
      periods: [day(1), day(2), day(3)],
      labels: ['Mar 1', 'Mar 2', 'Mar 3'],
      favorites: [1, 5, 0],
      downloads: [0, 0, 7],
      search: [9, 0, 0],
    })
  })

  it.each([
    ['hour', 'Mar 5, 09'],
    ['day', 'Mar 5'],
    ['week', 'Mar 5'],
    ['month', 'Mar 26'],
  ] as const)('labels a %s', (granularity, label) => {
    expect(periodLabel('2026-03-05T09:00:00+00:00', granularity)).toBe(label)
  })
})

describe('rangeDate', () => {
  it.each([
    ['2026-03-01', '3/1/2026'],
    ['2026-12-31T00:00:00+00:00', '12/31/2026'],
    [null, ''],
  ])('%j → %j', (text, expected) => {
    process.env.TZ = 'America/New_York'
    expect(rangeDate(text)).toBe(expected)
  })
})

describe('chart texts', () => {
  const markup = '<img src=x onerror="alert(1)">'
  it('tooltips show a query as text', () => {
    expect(topTooltip([{ name: markup, value: 3 }])).toBe('&lt;img src=x onerror=&quot;alert(1)&quot;&gt;: 3')
    const trend = trendTooltip([{ axisValueLabel: markup, seriesName: '<b>', value: 1, marker: '' }])
    expect(trend).not.toContain('<img')
    expect(trend).not.toContain('<b>')
  })
})
