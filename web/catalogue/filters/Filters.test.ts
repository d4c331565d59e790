import { mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeApi, freshFakeApi } from '@/test-support/fakeApi'
import { defaultFilters, type FilterModel } from './filterModel'
import Filters from './Filters.vue'
import { PIANO_NOTES, pianoKeyLabel } from './labels'
import PianoKeyboard from './PianoKeyboard.vue'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

let wrapper: VueWrapper | null = null

function mountFilters(model: Partial<FilterModel> = {}) {
  wrapper = mount(Filters, {
    attachTo: document.body,
    props: { modelValue: { ...defaultFilters(), ...model }, isLoading: false },
  })
  return wrapper
}

const changes = (w: VueWrapper) => (w.emitted('change') ?? []).map(([m]) => m as FilterModel)
const autocompleteCalls = () => fakeApi.current.calls.filter((c) => c.path === '/api/v1/samples/autocomplete')

async function type(w: VueWrapper, text: string) {
  await w.find('[data-slot="filter-search"] input').setValue(text)
}

beforeEach(() => {
  vi.useFakeTimers()
  freshFakeApi()
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(() => null)
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('filter panel', () => {
  it('typing letter by letter applies once, 700 ms after the last letter', async () => {
    const w = mountFilters()
    for (const text of ['p', 'pa', 'pad']) {
      await type(w, text)
      await vi.advanceTimersByTimeAsync(400)
    }
    expect(changes(w)).toEqual([])
    expect(w.emitted('searchStart')?.length).toBeGreaterThan(0)
    await vi.advanceTimersByTimeAsync(300)
    expect(changes(w).map((m) => m.searchTerm)).toEqual(['pad'])
    expect(w.emitted('update:modelValue')).toHaveLength(1)
  })

  it('Enter in a non-empty box applies at once, even unchanged', async () => {
    const w = mountFilters({ searchTerm: 'kick' })
    await w.find('[data-slot="filter-search"] input').trigger('keydown', { key: 'Enter' })
    expect(changes(w).map((m) => m.searchTerm)).toEqual(['kick'])
  })

  it.each([
    ['one character sends nothing', 'k', 0],
    ['two characters send one request after 250 ms', 'ki', 1],
  ])('autocomplete: %s', async (_, text, count) => {
    const w = mountFilters()
    await type(w, text)
    await vi.advanceTimersByTimeAsync(249)
    expect(autocompleteCalls()).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(autocompleteCalls()).toHaveLength(count)
    if (count) expect(autocompleteCalls()[0].init.params?.query).toEqual({ q: text, limit: 10 })
  })

  it('a chosen suggestion replaces the text and does not reopen the list', async () => {
    const w = mountFilters()
    await type(w, 'tr')
    await vi.advanceTimersByTimeAsync(250)
    await autocompleteCalls()[0].ok({ tags: [{ id: 4, name: 'trap', category: 'genre' }], samples: [] })
    await w.vm.$nextTick()
    expect(w.find('[data-slot="autocomplete"]').text()).toBe('#trap')
    await w.find('[data-slot="autocomplete"] button').trigger('click')
    expect((w.find('[data-slot="filter-search"] input').element as HTMLInputElement).value).toBe('trap')
    await vi.advanceTimersByTimeAsync(1000)
    expect(autocompleteCalls()).toHaveLength(1)
    expect(changes(w).map((m) => m.searchTerm)).toEqual(['trap'])
  })

  it('an answer that arrives after the list was closed does not open it', async () => {
    const w = mountFilters()
    await type(w, 'tr')
    await vi.advanceTimersByTimeAsync(250)
    await w.find('[data-slot="filter-search"]').trigger('keydown', { key: 'Escape' })
    await autocompleteCalls()[0].ok({ tags: [{ id: 4, name: 'trap', category: 'genre' }] })
    await w.vm.$nextTick()
    expect(w.find('[data-slot="autocomplete"]').exists()).toBe(false)
  })

  it('Enter on a focused button is left to the button; away from controls it applies a change', async () => {
    const w = mountFilters({ tags: [2] })
    const chip = w.find('[data-slot="filter-chips"] button')
    ;(chip.element as HTMLElement).focus()
    const onButton = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true })
    chip.element.dispatchEvent(onButton)
    expect(onButton.defaultPrevented).toBe(false)
    ;(chip.element as HTMLElement).blur()
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', cancelable: true }))
    expect(changes(w)).toEqual([])
  })

  it('a selected tag no list holds gets its chip once the batch answers', async () => {
    const w = mountFilters({ tags: [42] })
    const batch = fakeApi.current.calls.find((c) => c.path === '/api/v1/tags/batch')
    expect(batch?.init.params?.query).toEqual({ ids: [42] })
    await batch!.ok({ items: [{ id: 42, name: 'vinyl', category: 'character' }] })
    await w.vm.$nextTick()
    expect(w.find('[data-tag-chip="42"]').text()).toContain('vinyl')
  })

  it('"Очистить все" resets and applies at once, once', async () => {
    const w = mountFilters({ tags: [1], key: 'Am', searchTerm: 'x', bpm: [90, 120] })
    await w.findAll('[data-slot="filter-chips"] button').find((b) => b.text() === 'Очистить все')!.trigger('click')
    await vi.advanceTimersByTimeAsync(1000)
    expect(changes(w)).toEqual([defaultFilters()])
  })
})

describe('piano keyboard', () => {
  it('labels every key with its frequency, marks the selected one and reports presses', async () => {
    const pressed: string[] = []
    const w = mount(PianoKeyboard, { props: { selectedKey: 'A', onKeySelect: (n: string) => pressed.push(n) } })
    const keys = w.findAll('button')
    expect(keys).toHaveLength(12)
    expect(w.find('[data-note="A"]').attributes('aria-label')).toBe('A key, 440.00 Hz')
    expect(w.find('[data-note="G#"]').attributes('aria-label')).toBe(pianoKeyLabel('G#', 415.3))
    expect(w.find('[data-note="G#"]').attributes('aria-label')).toBe('G# key, 415.30 Hz')
    expect(keys.filter((k) => k.attributes('aria-pressed') === 'true').map((k) => k.attributes('data-note'))).toEqual(['A'])
    await w.find('[data-note="C#"]').trigger('click')
    expect(pressed).toEqual(['C#'])
  })

  // White keys are 24 px wide, 2 px apart; a black key (16 px) is centred on the gap after its slot.
  it.each(PIANO_NOTES.filter((n) => n.black).map((n) => [n.note, n.slot] as const))(
    'the black key %s lies over the gap after white key %i',
    (note, slot) => {
      const w = mount(PianoKeyboard)
      const left = Number.parseFloat((w.find(`[data-note="${note}"]`).element as HTMLElement).style.left)
      const gapCentre = slot * 26 + 25
      expect(Math.abs(left + 8 - gapCentre)).toBeLessThanOrEqual(1)
    },
  )
})
