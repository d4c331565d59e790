// Usage statistics: the dates of a preset range, the query of a load, the
// totals and the trend's periods.

export type StatsRange = '7d' | '30d' | '90d' | 'custom'
export type Granularity = 'hour' | 'day' | 'week' | 'month'

export interface StatsPoint {
  period_start: string
  count: number
  distinct_queries?: number
}

export interface StatsSeries {
  items: StatsPoint[]
  from_ts?: string | null
  to_ts?: string | null
}

export interface TopQuery {
  query: string
  count: number
}

export interface StatsReplies {
  favorites: StatsSeries
  downloads: StatsSeries
  search: StatsSeries
  top: { items: TopQuery[] }
}

export const RANGES: StatsRange[] = ['7d', '30d', '90d', 'custom']
export const GRANULARITIES: Granularity[] = ['hour', 'day', 'week', 'month']
export const LIMITS = [10, 25, 50]
const PRESET_DAYS: Record<Exclude<StatsRange, 'custom'>, number> = { '7d': 7, '30d': 30, '90d': 90 }

const pad = (n: number, width = 2) => String(n).padStart(width, '0')

/** The local date as YYYY-MM-DD (never through UTC, which may be another day). */
export function localDate(at: Date): string {
  return `${pad(at.getFullYear(), 4)}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`
}

/** From and to dates of a preset range: today and that many calendar days before, locally. */
export function presetDates(range: Exclude<StatsRange, 'custom'>, now: Date): { from: string; to: string } {
  const back = new Date(now.getFullYear(), now.getMonth(), now.getDate() - PRESET_DAYS[range], now.getHours(), now.getMinutes())
  return { from: localDate(back), to: localDate(now) }
}

/** The dates of a request, trimmed; an empty one is left out. */
export function periodQuery(from: string, to: string): { from_ts?: string; to_ts?: string } {
  const query: { from_ts?: string; to_ts?: string } = {}
  if (from.trim()) query.from_ts = from.trim()
  if (to.trim()) query.to_ts = to.trim()
  return query
}

const whole = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0)
const sum = (series: StatsSeries | null | undefined, key: 'count' | 'distinct_queries') =>
  (series?.items ?? []).reduce((total, point) => total + whole(point[key]), 0)

export function statsTotals(replies: Partial<StatsReplies> | null) {
  return {
    favorites: sum(replies?.favorites, 'count'),
    downloads: sum(replies?.downloads, 'count'),
    searches: sum(replies?.search, 'count'),
    distinct: sum(replies?.search, 'distinct_queries'),
  }
}

export interface Trend {
  periods: string[]
  labels: string[]
  favorites: number[]
  downloads: number[]
  search: number[]
}

// Buckets are the service's UTC periods, so their labels are read in UTC too.
const LABEL_FORMATS: Record<Granularity, Intl.DateTimeFormat> = {
  hour: new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', hour: '2-digit', hourCycle: 'h23', timeZone: 'UTC' }),
  day: new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', timeZone: 'UTC' }),
  week: new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', timeZone: 'UTC' }),
  month: new Intl.DateTimeFormat('en-US', { month: 'short', year: '2-digit', timeZone: 'UTC' }),
}

export function periodLabel(period: string, granularity: Granularity): string {
  const at = new Date(period)
  return Number.isNaN(at.getTime()) ? period : LABEL_FORMATS[granularity].format(at)
}

/** Every period of the three series once, in order, with 0 where a series has no point. */
export function statsTrend(replies: Partial<StatsReplies> | null, granularity: Granularity): Trend {
  const series = [replies?.favorites, replies?.downloads, replies?.search]
  const periods = [...new Set(series.flatMap((s) => (s?.items ?? []).map((p) => p.period_start)))].sort()
  const valuesOf = (s: StatsSeries | undefined) => {
    const byPeriod = new Map((s?.items ?? []).map((p) => [p.period_start, whole(p.count)]))
    return periods.map((p) => byPeriod.get(p) ?? 0)
  }
  return {
    periods,
    labels: periods.map((p) => periodLabel(p, granularity)),
    favorites: valuesOf(series[0]),
    downloads: valuesOf(series[1]),
    search: valuesOf(series[2]),
  }
}

/** A period bound as month/day/year; a plain date is taken as it stands, with no time zone shift. */
export function rangeDate(text: string | null | undefined): string {
  if (!text) return ''
  const plain = /^(\d{4})-(\d{2})-(\d{2})/.exec(text)
  if (plain) return `${+plain[2]}/${+plain[3]}/${plain[1]}`
  const at = new Date(text)
  return Number.isNaN(at.getTime()) ? text : new Intl.DateTimeFormat('en-US').format(at)
}
