// The row's waveform: bars drawn from the service's precomputed peaks,
// never from the audio. Only the playing row redraws while time passes,
// so playback costs the same however long the list is.

export interface WaveformStyle {
  barWidth: number
  barGap: number
  barRadius: number
}

export const WAVEFORM_STYLE: WaveformStyle = { barWidth: 2, barGap: 1, barRadius: 2 }
export const LARGE_WAVEFORM_STYLE: WaveformStyle = { barWidth: 1.5, barGap: 0.01, barRadius: 1 }
const WAVE_COLOUR = 'rgba(255, 255, 255, 0.3)'
const PROGRESS_COLOUR = 'rgba(255, 255, 255, 0.8)'
const DEFAULT_HEIGHT = 24

export interface WaveformOptions {
  peaks: readonly number[]
  /** Seconds the peaks span; progress is drawn as a share of it. */
  duration: number
  style?: WaveformStyle
}

export interface WaveformView {
  /** Moves the played part to this time. */
  setTime(seconds: number): void
  destroy(): void
}

/**
 * One value per bar in 0..1, scaled to the highest peak. With more peaks
 * than bars each bar takes the loudest of its stretch, so short hits are
 * never lost; with fewer, bars follow a line between neighbouring peaks.
 */
export function barLevels(peaks: readonly number[], bars: number): number[] {
  if (bars <= 0 || peaks.length === 0) return []
  const values = peaks.map((p) => Math.abs(p) || 0)
  const highest = Math.max(...values)
  if (highest === 0) return new Array<number>(bars).fill(0)
  const levels: number[] = []
  for (let i = 0; i < bars; i++) {
    let level: number
    if (values.length >= bars) {
      const from = Math.floor((i * values.length) / bars)
      const to = Math.max(from + 1, Math.floor(((i + 1) * values.length) / bars))
      level = Math.max(...values.slice(from, to))
    } else {
      const at = bars === 1 ? 0 : (i * (values.length - 1)) / (bars - 1)
      const low = Math.floor(at)
      const high = Math.min(values.length - 1, low + 1)
      level = values[low] + (values[high] - values[low]) * (at - low)
    }
    levels.push(level / highest)
  }
  return levels
}

export function barCount(width: number, style: WaveformStyle): number {
  return Math.max(0, Math.floor((width + style.barGap) / (style.barWidth + style.barGap)))
}

// One observer for every waveform on the page. It delivers each waveform's
// first size (so creating one never forces a layout) and then lets go:
// the browser checks every observed element on every frame, which would
// make a long list cost more the longer it grows.
const sized = new WeakMap<Element, (width: number, height: number) => void>()
let observer: ResizeObserver | null = null

function measureOnce(element: Element, onSize: (width: number, height: number) => void) {
  if (typeof ResizeObserver === 'undefined') return
  observer ??= new ResizeObserver((entries) => {
    for (const entry of entries) {
      const deliver = sized.get(entry.target)
      if (!deliver || entry.contentRect.width === 0) continue
      forget(entry.target)
      deliver(entry.contentRect.width, entry.contentRect.height)
    }
  })
  sized.set(element, onSize)
  observer.observe(element)
}

function forget(element: Element) {
  sized.delete(element)
  observer?.unobserve(element)
}

const SVG = 'http://www.w3.org/2000/svg'

/** Hundredths are as fine as a bar is drawn. */
const hundredths = (n: number) => Math.round(n * 100) / 100

/** One path of rounded bars, in pixels of a box `width` by `height`. */
export function barsPath(levels: readonly number[], height: number, style: WaveformStyle): string {
  const w = style.barWidth
  const step = w + style.barGap
  let path = ''
  for (let i = 0; i < levels.length; i++) {
    const h = Math.max(1, levels[i] * height)
    const r = hundredths(Math.min(style.barRadius, w / 2, h / 2))
    const arc = `a${r} ${r} 0 0 1 `
    const x = i * step
    const y = (height - h) / 2
    path +=
      `M${hundredths(x + r)} ${hundredths(y)}h${hundredths(w - 2 * r)}${arc}${r} ${r}v${hundredths(h - 2 * r)}` +
      `${arc}${-r} ${r}h${hundredths(2 * r - w)}${arc}${-r} ${-r}v${hundredths(2 * r - h)}${arc}${r} ${-r}z`
  }
  return path
}

/**
 * Draws into `container` as vector bars: the browser paints them off the
 * page's main thread and keeps no bitmap per row. The played part is the
 * same bars again, cut at the current time.
 */
export function createWaveform(container: HTMLElement, options: WaveformOptions): WaveformView {
  const style = options.style ?? WAVEFORM_STYLE
  const svg = document.createElementNS(SVG, 'svg')
  svg.setAttribute('width', '100%')
  svg.setAttribute('height', '100%')
  svg.setAttribute('aria-hidden', 'true')
  svg.style.display = 'block'
  svg.dataset.slot = 'waveform-bars'
  const wave = document.createElementNS(SVG, 'path')
  wave.setAttribute('fill', WAVE_COLOUR)
  // A nested box clips its content: its width is the played part.
  const played = document.createElementNS(SVG, 'svg')
  played.setAttribute('width', '0')
  played.setAttribute('height', '100%')
  const progress = document.createElementNS(SVG, 'path')
  progress.setAttribute('fill', PROGRESS_COLOUR)
  played.appendChild(progress)
  svg.append(wave, played)
  container.appendChild(svg)

  // Drawn once at the first size; later sizes stretch the drawing.
  let width = 0
  let playedWidth = -1
  let time = 0

  function place() {
    const x = options.duration > 0 ? Math.min(1, Math.max(0, time / options.duration)) * width : 0
    // Moved only by whole units.
    const rounded = Math.round(x)
    if (rounded === playedWidth) return
    playedWidth = rounded
    played.setAttribute('width', String(rounded))
  }

  measureOnce(svg, (w, h) => {
    width = w
    const height = h || DEFAULT_HEIGHT
    svg.setAttribute('viewBox', `0 0 ${w} ${height}`)
    svg.setAttribute('preserveAspectRatio', 'none')
    const path = barsPath(barLevels(options.peaks, barCount(w, style)), height, style)
    wave.setAttribute('d', path)
    progress.setAttribute('d', path)
    playedWidth = -1
    place()
  })

  return {
    setTime(seconds) {
      time = Number.isFinite(seconds) ? seconds : 0
      place()
    },
    destroy() {
      forget(svg)
      svg.remove()
    },
  }
}
