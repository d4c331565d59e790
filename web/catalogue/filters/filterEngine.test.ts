import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createFilterEngine, type FilterEngine } from './filterEngine'
import { copyFilters, defaultFilters, type FilterModel } from './filterModel'

// Drives the engine as the panel's watcher does: once per change, and again
// when a run itself changed the working copy.
function setup(initial: Partial<FilterModel> = {}) {
  let model: FilterModel = { ...defaultFilters(), ...initial }
  const applied: FilterModel[] = []
  let starts = 0
  const engine: FilterEngine = createFilterEngine({
    model: () => model,
    apply: (m) => {
      model = m
      applied.push(m)
    },
    searchStart: () => starts++,
  })
  const working = copyFilters(model)
  const run = () => {
    for (let guard = 0; guard < 5; guard++) {
      const before = JSON.stringify(working)
      engine.onWorkingChange(working)
      if (JSON.stringify(working) === before) return
    }
  }
  run()
  return {
    working,
    applied,
    starts: () => starts,
    engine,
    change(edit: (w: FilterModel) => void) {
      edit(working)
      run()
    },
  }
}

describe('filter change engine', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('applies typing once, 700 ms after the last letter', () => {
    const s = setup()
    for (const text of ['k', 'ki', 'kic', 'kick']) {
      s.change((w) => (w.searchTerm = text))
      vi.advanceTimersByTime(600)
    }
    expect(s.applied).toHaveLength(0)
    vi.advanceTimersByTime(100)
    expect(s.applied.map((m) => m.searchTerm)).toEqual(['kick'])
  })

  it('applies two tag toggles once, 300 ms after the second', () => {
    const s = setup()
    s.change((w) => w.tags.push(4))
    vi.advanceTimersByTime(200)
    s.change((w) => w.tags.push(9))
    vi.advanceTimersByTime(299)
    expect(s.applied).toHaveLength(0)
    vi.advanceTimersByTime(1)
    expect(s.applied.map((m) => m.tags)).toEqual([[4, 9]])
    expect(s.starts()).toBeGreaterThan(0)
  })

  it.each([
    ['a different word clears the tags', 'snare', []],
    ['one more letter keeps them', 'kicks', [3]],
    ['clearing the text keeps them', '', [3]],
  ])('%s', (_, text, tags) => {
    const s = setup({ searchTerm: 'kick', tags: [3] })
    s.change((w) => (w.searchTerm = text))
    vi.advanceTimersByTime(1000)
    expect(s.applied.at(-1)).toMatchObject({ searchTerm: text, tags })
  })

  it('Enter applies at once even when nothing changed, and drops the pending apply', () => {
    const s = setup({ searchTerm: 'pad' })
    s.engine.submit(s.working)
    expect(s.applied).toHaveLength(1)
    s.change((w) => (w.searchTerm = 'pads'))
    s.engine.submit(s.working)
    vi.advanceTimersByTime(1000)
    expect(s.applied.map((m) => m.searchTerm)).toEqual(['pad', 'pads'])
  })

  it('Enter outside a field applies only a changed copy', () => {
    const s = setup()
    s.engine.applyNow(s.working, true)
    expect(s.applied).toHaveLength(0)
    s.working.key = 'Am'
    s.engine.applyNow(s.working, true)
    expect(s.applied.map((m) => m.key)).toEqual(['Am'])
  })

  it('a reset applied at once is not applied again by the delay', () => {
    const s = setup({ tags: [1, 2], key: 'C' })
    s.change((w) => {
      Object.assign(w, defaultFilters())
      s.engine.applyNow(w)
    })
    vi.advanceTimersByTime(1000)
    expect(s.applied).toEqual([defaultFilters()])
  })

  it('only the tempo range changing schedules nothing', () => {
    const s = setup()
    s.change((w) => (w.bpm = [90, 200]))
    vi.advanceTimersByTime(1000)
    expect(s.applied).toHaveLength(0)
  })

  it('a working copy that starts different from the model is applied after the slow delay', () => {
    let model = defaultFilters()
    const applied: FilterModel[] = []
    const engine = createFilterEngine({ model: () => model, apply: (m) => applied.push((model = m)), searchStart() {} })
    engine.onWorkingChange({ ...defaultFilters(), searchTerm: 'x' })
    vi.advanceTimersByTime(699)
    expect(applied).toHaveLength(0)
    vi.advanceTimersByTime(1)
    expect(applied).toHaveLength(1)
  })
})
