// Pixel particles of the search box's vanish effect.

export interface Particle {
  x: number
  y: number
  /** Edge length of the square drawn for it; it vanishes at 0. */
  r: number
  color: string
}

export interface PixelImage {
  width: number
  height: number
  data: ArrayLike<number>
}

/** Every pixel whose red, green and blue are all non-zero becomes a particle. */
export function collectParticles(image: PixelImage): Particle[] {
  const particles: Particle[] = []
  const { width, height, data } = image
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4
      const red = data[i]
      const green = data[i + 1]
      const blue = data[i + 2]
      if (red !== 0 && green !== 0 && blue !== 0) {
        particles.push({ x, y, r: 1, color: `rgba(${red}, ${green}, ${blue}, ${data[i + 3] / 255})` })
      }
    }
  }
  return particles
}

export function rightmostX(particles: readonly Particle[]): number {
  return particles.reduce((max, p) => Math.max(max, p.x), 0)
}

/** How far the cut line moves left on each frame. */
export const CUT_STEP_PX = 8
const MAX_SHRINK = 0.05

/**
 * One frame: particles left of the cut stay as they are; the others jitter by
 * one pixel on each axis, shrink by up to MAX_SHRINK and are gone at size 0.
 */
export function stepParticles(particles: readonly Particle[], cut: number, random: () => number): Particle[] {
  const next: Particle[] = []
  for (const p of particles) {
    if (p.x < cut) {
      next.push(p)
      continue
    }
    const r = p.r - MAX_SHRINK * random()
    if (r <= 0) continue
    next.push({
      x: p.x + (random() > 0.5 ? 1 : -1),
      y: p.y + (random() > 0.5 ? 1 : -1),
      r,
      color: p.color,
    })
  }
  return next
}
