import { describe, expect, it } from 'vitest'
import { collectParticles, rightmostX, stepParticles, type Particle } from './particles'

function image(pixels: number[][], width: number) {
  return { width, height: pixels.length / width, data: pixels.flat() }
}

describe('collectParticles', () => {
  it.each([
    { name: 'white pixel', pixel: [255, 255, 255, 255], count: 1 },
    { name: 'anti-aliased grey', pixel: [40, 40, 40, 255], count: 1 },
    { name: 'black pixel', pixel: [0, 0, 0, 255], count: 0 },
    { name: 'one channel zero', pixel: [255, 0, 255, 255], count: 0 },
    { name: 'transparent', pixel: [0, 0, 0, 0], count: 0 },
  ])('$name', ({ pixel, count }) => {
    expect(collectParticles(image([pixel], 1))).toHaveLength(count)
  })

  it('places particles at their pixel with size 1', () => {
    const off = [0, 0, 0, 0]
    const on = [255, 255, 255, 255]
    const particles = collectParticles(image([off, off, off, on], 2))
    expect(particles).toEqual([{ x: 1, y: 1, r: 1, color: 'rgba(255, 255, 255, 1)' }])
  })
})

describe('stepParticles', () => {
  const p = (x: number, r = 1): Particle => ({ x, y: 10, r, color: 'c' })

  it('leaves particles left of the cut untouched', () => {
    const left = p(5)
    expect(stepParticles([left], 6, () => 0.9)).toEqual([left])
  })

  it.each([
    { name: 'high random moves right and down', random: 0.9, want: { x: 21, y: 11 } },
    { name: 'low random moves left and up', random: 0.1, want: { x: 19, y: 9 } },
  ])('$name', ({ random, want }) => {
    const [moved] = stepParticles([p(20)], 10, () => random)
    expect(moved).toMatchObject(want)
    expect(moved.r).toBeCloseTo(1 - 0.05 * random)
  })

  it('drops particles that shrink to nothing', () => {
    expect(stepParticles([p(20, 0.04)], 10, () => 1)).toEqual([])
  })

  it('runs out once the cut has passed every particle', () => {
    let particles = [p(3), p(40), p(100)]
    let cut = rightmostX(particles)
    let frames = 0
    while (particles.length > 0 && frames < 10_000) {
      particles = stepParticles(particles, cut, () => 0.7)
      cut -= 8
      frames++
    }
    expect(particles).toEqual([])
  })
})
