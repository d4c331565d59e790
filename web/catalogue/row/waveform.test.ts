import { describe, expect, it } from 'vitest'
import { barCount, barLevels, barsPath, LARGE_WAVEFORM_STYLE, WAVEFORM_STYLE } from './waveform'

describe('waveform bars', () => {
  it.each([
    ['loudest of each stretch, scaled to the highest', [0.1, 0.4, 0.2, 0.2, 0.8, 0.1], 3, [0.5, 0.25, 1]],
    ['a line between peaks when bars outnumber them', [0, 1], 5, [0, 0.25, 0.5, 0.75, 1]],
    ['negative peaks count by size', [-0.5, 0.25], 2, [1, 0.5]],
    ['silence stays flat', [0, 0, 0], 4, [0, 0, 0, 0]],
    ['no peaks, no bars', [], 4, []],
  ])('%s', (_, peaks, bars, levels) => {
    expect(barLevels(peaks, bars)).toEqual(levels)
  })

  it.each([
    [80, WAVEFORM_STYLE, 27],
    [1, WAVEFORM_STYLE, 0],
    [2, WAVEFORM_STYLE, 1],
    [150, LARGE_WAVEFORM_STYLE, 99],
  ])('%i px hold %i bars', (width, style, count) => expect(barCount(width, style)).toBe(count))
})

describe('waveform path', () => {
  it('draws one rounded bar per level, centred, at least 1 px high', () => {
    const style = { barWidth: 2, barGap: 1, barRadius: 2 }
    const path = barsPath([1, 0], 10, style)
    const bars = path.split('M').filter(Boolean)
    expect(bars).toHaveLength(2)
    // Full height from the top edge; the silent bar a 1 px line in the middle.
    expect(bars[0]).toMatch(/^1 0h0a1 1/)
    expect(bars[1]).toMatch(/^3.5 4.5h1a0.5 0.5/)
  })
})
