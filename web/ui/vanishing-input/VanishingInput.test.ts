import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import VanishingInput from './VanishingInput.vue'

const placeholderText = (w: ReturnType<typeof mount>) =>
  w.findAll('[data-slot="vanishing-input-placeholder"]').map((p) => p.text())

// happy-dom draws nothing; this context "renders" any text as a 3-pixel strip.
function fakeContext(): Partial<CanvasRenderingContext2D> {
  const width = 800
  const data = new Uint8ClampedArray(width * 800 * 4)
  for (const x of [16, 30, 60]) data.set([255, 255, 255, 255], (40 * width + x) * 4)
  return {
    clearRect: () => {},
    fillText: () => {},
    fillRect: () => {},
    getImageData: () => ({ width, height: 800, data }) as ImageData,
  }
}

describe('VanishingInput', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
      () => fakeContext() as CanvasRenderingContext2D,
    )
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.restoreAllMocks()
  })

  it('rotates placeholders every 3 s and cycles', async () => {
    const w = mount(VanishingInput, { props: { placeholders: ['a', 'b'] } })
    expect(placeholderText(w)).toContain('a')
    await vi.advanceTimersByTimeAsync(3000)
    expect(placeholderText(w)).toContain('b')
    await vi.advanceTimersByTimeAsync(3000)
    expect(placeholderText(w)).toContain('a')
    w.unmount()
  })

  it('keeps a single placeholder', async () => {
    const w = mount(VanishingInput, { props: { placeholders: ['only'] } })
    await vi.advanceTimersByTimeAsync(9000)
    expect(placeholderText(w)).toEqual(['only'])
    w.unmount()
  })

  it.each([
    { when: 'after mount', hiddenAtMount: false },
    { when: 'at mount', hiddenAtMount: true },
  ])('stops rotating while the document is hidden ($when)', async ({ hiddenAtMount }) => {
    const state = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue(hiddenAtMount ? 'hidden' : 'visible')
    const w = mount(VanishingInput, { props: { placeholders: ['a', 'b', 'c'] } })
    if (!hiddenAtMount) {
      state.mockReturnValue('hidden')
      document.dispatchEvent(new Event('visibilitychange'))
    }
    await vi.advanceTimersByTimeAsync(6000)
    expect(placeholderText(w)).toContain('a')
    state.mockReturnValue('visible')
    document.dispatchEvent(new Event('visibilitychange'))
    await vi.advanceTimersByTimeAsync(3000)
    expect(placeholderText(w)).toContain('b')
    state.mockRestore()
    w.unmount()
  })

  it('hides the placeholder while there is text and emits change', async () => {
    const w = mount(VanishingInput, { props: { placeholders: ['p'] } })
    await w.find('input').setValue('kick')
    expect(placeholderText(w)).toEqual([])
    expect(w.emitted('change')).toEqual([[{ target: { value: 'kick' } }]])
    expect(w.emitted('update:modelValue')).toEqual([['kick']])
    w.unmount()
  })

  it.each([
    { clearOnSubmit: false, after: 'abc' },
    { clearOnSubmit: true, after: '' },
  ])('Enter submits once; clearOnSubmit $clearOnSubmit leaves "$after"', async ({ clearOnSubmit, after }) => {
    const w = mount(VanishingInput, {
      props: { modelValue: 'abc', clearOnSubmit, 'onUpdate:modelValue': (v: string) => w.setProps({ modelValue: v }) },
    })
    const field = w.find('input')
    await field.trigger('keydown', { key: 'Enter' })
    expect(field.element.disabled).toBe(true)
    await field.trigger('keydown', { key: 'Enter' })
    await vi.advanceTimersByTimeAsync(60_000)
    expect(w.emitted('submit')).toEqual([['abc']])
    expect(w.props('modelValue')).toBe(after)
    expect(field.element.disabled).toBe(false)
    w.unmount()
  })

  it.each([
    { when: 'once the text has vanished', unmountMidway: false },
    { when: 'when the box goes away mid-animation', unmountMidway: true },
  ])('gives the canvas pixels back $when', async ({ unmountMidway }) => {
    const w = mount(VanishingInput, { props: { modelValue: 'kick' } })
    const canvas = w.find('canvas').element as HTMLCanvasElement
    expect([canvas.width, canvas.height]).toEqual([0, 0])
    await w.find('input').trigger('keydown', { key: 'Enter' })
    expect([canvas.width, canvas.height]).toEqual([800, 800])
    if (unmountMidway) w.unmount()
    else await vi.advanceTimersByTimeAsync(60_000)
    expect([canvas.width, canvas.height]).toEqual([0, 0])
    if (!unmountMidway) w.unmount()
  })

  it.each([
    { name: 'Enter', act: (w: ReturnType<typeof mount>) => w.find('input').trigger('keydown', { key: 'Enter' }) },
    { name: 'submit button', act: (w: ReturnType<typeof mount>) => w.find('form').trigger('submit') },
  ])('$name with empty text submits nothing', async ({ act }) => {
    const w = mount(VanishingInput)
    expect(w.find('button[type="submit"]').element.hasAttribute('disabled')).toBe(true)
    await act(w)
    expect(w.emitted('submit')).toBeUndefined()
    w.unmount()
  })
})
