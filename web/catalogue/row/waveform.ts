// The row's waveform: bars drawn on a canvas from the service's
// precomputed peaks, never from the audio. Only the playing row redraws
// while time passes, so playback costs the same however long the list is.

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

// One observer for every waveform on the page; it also delivers each
// canvas's first size, so creating a waveform never forces a layout.
const sized = new WeakMap<Element, (width: number, height: number) => void>()
let observer: ResizeObserver | null = null

function observe(element: Element, onSize: (width: number, height: number) => void) {
  if (typeof ResizeObserver === 'undefined') return
  observer ??= new ResizeObserver((entries) => {
    for (const entry of entries) sized.get(entry.target)?.(entry.contentRect.width, entry.contentRect.height)
  })
  sized.set(element, onSize)
  observer.observe(element)
}

function unobserve(element: Element) {
  sized.delete(element)
  observer?.unobserve(element)
}

export function createWaveform(container: HTMLElement, options: WaveformOptions): WaveformView {
  const style = options.style ?? WAVEFORM_STYLE
  const canvas = document.createElement('canvas')
  canvas.style.display = 'block'
  canvas.style.width = '100%'
  canvas.style.height = '100%'
  canvas.dataset.slot = 'waveform-canvas'
  container.appendChild(canvas)
  const context = canvas.getContext('2d')

  let width = 0
  let height = 0
  let bars: Path2D | null = null
  let progressX = 0
  let time = 0

  function buildBars() {
    const levels = barLevels(options.peaks, barCount(width, style))
    const path = new Path2D()
    levels.forEach((level, i) => {
      const h = Math.max(1, level * height)
      const x = i * (style.barWidth + style.barGap)
      path.roundRect(x, (height - h) / 2, style.barWidth, h, style.barRadius)
    })
    bars = path
  }

  function draw() {
    if (!context || !bars) return
    const ratio = window.devicePixelRatio || 1
    context.setTransform(ratio, 0, 0, ratio, 0, 0)
    context.clearRect(0, 0, width, height)
    context.fillStyle = WAVE_COLOUR
    context.fill(bars)
    if (progressX > 0) {
      context.save()
      context.beginPath()
      context.rect(0, 0, progressX, height)
      context.clip()
      context.fillStyle = PROGRESS_COLOUR
      context.fill(bars)
      context.restore()
    }
  }

  function place() {
    const x = options.duration > 0 ? Math.min(1, Math.max(0, time / options.duration)) * width : 0
    // Redrawn only when the played part moves by a whole pixel.
    if (Math.round(x) === Math.round(progressX)) return
    progressX = x
    draw()
  }

  observe(canvas, (w, h) => {
    if (!context || (w === width && (h || DEFAULT_HEIGHT) === height)) return
    width = w
    height = h || DEFAULT_HEIGHT
    const ratio = window.devicePixelRatio || 1
    canvas.width = Math.round(width * ratio)
    canvas.height = Math.round(height * ratio)
    buildBars()
    progressX = options.duration > 0 ? Math.min(1, time / options.duration) * width : 0
    draw()
  })

  return {
    setTime(seconds) {
      time = Number.isFinite(seconds) ? seconds : 0
      place()
    },
    destroy() {
      unobserve(canvas)
      canvas.remove()
      bars = null
    },
  }
}
