// Chart options of the statistics page. Top queries are anyone's text: the
// tooltips are HTML, so every text is escaped by our own formatters.
import { format } from 'echarts/core'
import type { Trend, TopQuery } from './stats'

const MONO = 'ui-monospace, SFMono-Regular, Menlo, monospace'
const AXIS_LABEL = { color: 'rgba(255, 255, 255, 0.55)', fontFamily: MONO }
const GRID_LINE = { lineStyle: { color: 'rgba(255, 255, 255, 0.06)' } }
const TOOLTIP = {
  backgroundColor: 'rgba(10, 10, 12, 0.9)',
  borderColor: 'rgba(255, 255, 255, 0.08)',
  textStyle: { color: '#fff', fontFamily: MONO },
}

interface TooltipItem {
  marker?: string
  seriesName?: string
  name?: string
  axisValueLabel?: string
  value?: unknown
}

const items = (params: unknown) => (Array.isArray(params) ? params : [params]) as TooltipItem[]
const escape = (text: unknown) => format.encodeHTML(String(text ?? ''))

/** The axis tooltip: the period, then each series; every text escaped. */
export function trendTooltip(params: unknown): string {
  const list = items(params)
  const head = escape(list[0]?.axisValueLabel ?? list[0]?.name)
  // The marker is the library's own coloured dot, not outside text.
  return [head, ...list.map((p) => `${p.marker ?? ''}${escape(p.seriesName)}: ${escape(p.value)}`)].join('<br/>')
}

/** The bar tooltip: the query and its count, both escaped. */
export function topTooltip(params: unknown): string {
  const [item] = items(params)
  return `${escape(item?.name)}: ${escape(item?.value)}`
}

const LINES = [
  { key: 'favorites', name: 'Favorites', color: 'rgb(154, 176, 229)', area: 'rgba(154, 176, 229, 0.14)' },
  { key: 'downloads', name: 'Downloads', color: 'rgb(63, 94, 194)', area: 'rgba(63, 94, 194, 0.12)' },
  { key: 'search', name: 'Search', color: 'rgb(219, 230, 246)', area: 'rgba(219, 230, 246, 0.10)' },
] as const

export function trendOption(trend: Trend) {
  return {
    backgroundColor: 'transparent',
    grid: { left: 36, right: 20, top: 34, bottom: 34 },
    legend: { top: 0, textStyle: { color: 'rgba(255, 255, 255, 0.7)' } },
    tooltip: { ...TOOLTIP, trigger: 'axis', axisPointer: { type: 'line' }, formatter: trendTooltip },
    xAxis: { type: 'category', data: trend.labels, axisTick: { show: false }, axisLabel: AXIS_LABEL },
    yAxis: { type: 'value', axisLabel: AXIS_LABEL, splitLine: GRID_LINE },
    series: LINES.map((line) => ({
      type: 'line',
      name: line.name,
      data: trend[line.key],
      smooth: true,
      showSymbol: false,
      lineStyle: { width: 2, color: line.color },
      itemStyle: { color: line.color },
      areaStyle: { color: line.area },
    })),
  }
}

export function topQueriesOption(top: TopQuery[]) {
  return {
    backgroundColor: 'transparent',
    grid: { left: 8, right: 16, top: 18, bottom: 24, containLabel: true },
    tooltip: { ...TOOLTIP, trigger: 'axis', axisPointer: { type: 'shadow' }, formatter: topTooltip },
    xAxis: { type: 'value', axisLabel: AXIS_LABEL, splitLine: GRID_LINE },
    yAxis: {
      type: 'category',
      inverse: true,
      data: top.map((q) => q.query),
      axisTick: { show: false },
      axisLine: { show: false },
      axisLabel: { color: 'rgba(255, 255, 255, 0.65)', fontFamily: MONO, width: 160, overflow: 'truncate' },
    },
    series: [
      {
        type: 'bar',
        name: 'Count',
        data: top.map((q) => q.count),
        barWidth: 10,
        itemStyle: { color: 'rgba(63, 94, 194, 0.85)', borderRadius: 6 },
      },
    ],
  }
}
