import { describe, expect, it } from 'vitest'
import { UPLOAD_ATTEMPTS, withRetries } from './retries'

// A step that fails the first `failures` runs, then gives the run's number.
function flakyStep(failures: number) {
  const step = Object.assign(
    async () => {
      step.runs++
      if (step.runs <= failures) throw new Error(`failure ${step.runs}`)
      return `run ${step.runs}`
    },
    { runs: 0 },
  )
  return step
}

describe('withRetries', () => {
  it('gives the first success, running the step again from its start', async () => {
    const step = flakyStep(2)
    expect(await withRetries(step)).toBe('run 3')
    expect(step.runs).toBe(3)
  })

  it('stops at the first success', async () => {
    const step = flakyStep(0)
    expect(await withRetries(step)).toBe('run 1')
    expect(step.runs).toBe(1)
  })

  it('passes on the third failure after exactly three runs', async () => {
    const step = flakyStep(Infinity)
    await expect(withRetries(step)).rejects.toThrow('failure 3')
    expect(step.runs).toBe(UPLOAD_ATTEMPTS)
    expect(UPLOAD_ATTEMPTS).toBe(3)
  })
})
