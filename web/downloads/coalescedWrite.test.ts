import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { coalescedWrite, flushWhenLeaving } from './coalescedWrite'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

/** A step of a run: a change of the value to n, time passing, or a flush. */
type Step = ['change', number] | ['wait', number] | ['flush'] | ['dispose']

/** Runs the steps against a writer of interval 250 ms; answers [time, value] of each write. */
function run(steps: Step[]): Array<[number, number]> {
  let value = 0
  const writes: Array<[number, number]> = []
  const start = Date.now()
  const writer = coalescedWrite(() => writes.push([Date.now() - start, value]), 250)
  for (const step of steps) {
    if (step[0] === 'change') {
      value = step[1]
      writer.changed()
    } else if (step[0] === 'wait') vi.advanceTimersByTime(step[1])
    else if (step[0] === 'flush') writer.flush()
    else writer.dispose()
  }
  vi.advanceTimersByTime(10_000)
  return writes
}

const burst = (from: number, count: number): Step[] => Array.from({ length: count }, (_, i) => ['change', from + i] as Step)

describe('coalesced writes', () => {
  it.each<[string, Step[], Array<[number, number]>]>([
    ['nothing changed: nothing written', [['wait', 1000]], []],
    ['a burst of a thousand changes: one write of the last state', burst(1, 1000), [[250, 1000]]],
    ['a change some time after the first: written with it', [['change', 1], ['wait', 200], ['change', 2]], [[250, 2]]],
    [
      'changes all along: one write per interval, the last state written in the end',
      [['change', 1], ['wait', 100], ['change', 2], ['wait', 100], ['change', 3], ['wait', 100], ['change', 4], ['wait', 100], ['change', 5]],
      [
        [250, 3],
        [550, 5],
      ],
    ],
    ['a change after a write: written again', [['change', 1], ['wait', 300], ['change', 2]], [[250, 1], [550, 2]]],
    ['closing: the waiting change at once, and no write after it', [['change', 1], ['wait', 50], ['change', 2], ['flush']], [[50, 2]]],
    ['closing with nothing waiting: no write', [['change', 1], ['wait', 300], ['flush']], [[250, 1]]],
    ['a change after closing: written in its interval', [['change', 1], ['flush'], ['wait', 10], ['change', 2]], [[0, 1], [260, 2]]],
    ['disposed: the waiting change is dropped', [['change', 1], ['dispose']], []],
  ])('%s', (_name, steps, expected) => {
    expect(run(steps)).toEqual(expected)
  })
})

describe('an interval that follows the cost of a write', () => {
  it('waits as long as the function asks at each change', () => {
    const asked = [250, 1000]
    const writes: number[] = []
    const start = Date.now()
    const writer = coalescedWrite(() => writes.push(Date.now() - start), () => asked.shift() ?? 250)
    writer.changed()
    vi.advanceTimersByTime(300)
    writer.changed()
    vi.advanceTimersByTime(900)
    expect(writes).toEqual([250])
    vi.advanceTimersByTime(100)
    expect(writes).toEqual([250, 1300])
  })
})

describe('flush when the page goes away', () => {
  function visibility(state: DocumentVisibilityState) {
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue(state)
    document.dispatchEvent(new Event('visibilitychange'))
  }

  // Hidden is no leaving: a minimised window is shown again.
  it.each<[string, () => void, boolean[]]>([
    ['page hidden', () => visibility('hidden'), [false]],
    ['page shown again', () => visibility('visible'), []],
    ['page left', () => window.dispatchEvent(new Event('pagehide')), [true]],
    ['window closing', () => window.dispatchEvent(new Event('beforeunload')), [true]],
  ])('%s', (_name, happen, leaving) => {
    const flush = vi.fn()
    const stop = flushWhenLeaving(flush)
    happen()
    expect(flush.mock.calls).toEqual(leaving.map((value) => [value]))
    stop()
    happen()
    expect(flush).toHaveBeenCalledTimes(leaving.length)
    vi.restoreAllMocks()
  })
})
