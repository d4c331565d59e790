import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createNextPageGate, retryPauseMs, type ListPages } from './nextPage'

describe('the pause after pages that brought nothing', () => {
  it.each([
    [1, 2000],
    [2, 4000],
    [3, 8000],
    [4, 16_000],
    [5, 30_000],
    [6, 30_000],
    [60, 30_000],
  ])('after %i failure(s) in a row: %i ms', (failures, pause) => {
    expect(retryPauseMs(failures)).toBe(pause)
  })
})

describe('the next-page gate', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  /** A gate over a list with more pages whose end stays in view; each page answers as the test says. */
  function gateOver(pages: ListPages = { shown: 20, total: 100 }) {
    const asks: Array<{ at: number; answer: (added: boolean) => void }> = []
    const gate = createNextPageGate({
      pages: () => pages,
      loadPage: () => new Promise<boolean>((resolve) => asks.push({ at: Date.now(), answer: resolve })),
      lookAgain: () => gate.markerSeen(true),
    })
    const start = Date.now()
    const askedAt = () => asks.map((a) => a.at - start)
    /** Answers the latest page and lets the gate hear it. */
    const answer = async (added: boolean) => {
      asks[asks.length - 1].answer(added)
      await vi.advanceTimersByTimeAsync(0)
    }
    return { gate, asks, askedAt, answer }
  }

  it('a service that keeps refusing is asked once a pause, however often the end is seen or the page scrolls', async () => {
    const { gate, asks, askedAt } = gateOver()
    gate.markerSeen(true)
    for (let t = 0; t < 100_000; t += 250) {
      for (const ask of asks) ask.answer(false)
      gate.scrolled()
      gate.markerSeen(true)
      await vi.advanceTimersByTimeAsync(250)
    }
    expect(askedAt()).toEqual([0, 2000, 6000, 14_000, 30_000, 60_000, 90_000])
  })

  it('after the pause a list whose end stays in view asks by itself; one whose end left asks when it is back', async () => {
    const { gate, askedAt, answer } = gateOver()
    gate.markerSeen(true)
    await answer(false)
    await vi.advanceTimersByTimeAsync(2000)
    expect(askedAt()).toEqual([0, 2000])
    await answer(false)
    gate.markerSeen(false)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(askedAt()).toHaveLength(2)
    gate.markerSeen(true)
    expect(askedAt()).toEqual([0, 2000, 12_000])
  })

  it.each([
    { name: 'a page that added rows', between: 'added' },
    { name: 'a new search', between: 'restart' },
  ] as const)('$name starts the pauses afresh', async ({ between }) => {
    const { gate, askedAt, answer } = gateOver()
    gate.markerSeen(true)
    await answer(false)
    await vi.advanceTimersByTimeAsync(2000)
    await answer(false)
    await vi.advanceTimersByTimeAsync(4000)
    expect(askedAt()).toEqual([0, 2000, 6000])
    if (between === 'added') {
      await answer(true) // the end is still in view: the next page at once
    } else {
      gate.restart()
      gate.markerSeen(true)
    }
    expect(askedAt()).toEqual([0, 2000, 6000, 6000])
    await answer(false)
    await vi.advanceTimersByTimeAsync(2000)
    expect(askedAt()).toEqual([0, 2000, 6000, 6000, 8000])
  })

  it('a page that a new search cancelled is no failure and leaves the new search its own page', async () => {
    const { gate, asks, askedAt, answer } = gateOver()
    gate.markerSeen(true)
    gate.restart()
    gate.markerSeen(true)
    expect(askedAt()).toEqual([0, 0])
    asks[0].answer(false)
    await vi.advanceTimersByTimeAsync(0)
    expect(gate.asking).toBe(true)
    await answer(false)
    await vi.advanceTimersByTimeAsync(2000)
    expect(askedAt()).toEqual([0, 0, 2000])
  })

  it.each([
    { name: 'all of the total shown', pages: { shown: 40, total: 40 } },
    { name: 'a short last page', pages: { shown: 45, pageSize: 20 } },
    { name: 'a list that cannot be asked', pages: { shown: 20, total: 100, canAsk: false } },
  ])('$name asks nothing, not even after a pause', async ({ pages }) => {
    const { gate, askedAt } = gateOver(pages)
    gate.markerSeen(true)
    gate.scrolled()
    await vi.advanceTimersByTimeAsync(60_000)
    expect(askedAt()).toEqual([])
  })

  it('a list gone asks nothing more', async () => {
    const { gate, askedAt, answer } = gateOver()
    gate.markerSeen(true)
    gate.stop()
    await answer(false)
    await vi.advanceTimersByTimeAsync(60_000)
    gate.markerSeen(true)
    expect(askedAt()).toEqual([0])
  })
})
