import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { Progress } from '.'

describe('Progress', () => {
  it.each([
    { props: { modelValue: 30 }, shift: 'translateX(-70%)' },
    { props: {}, shift: 'translateX(-100%)' },
    { props: { modelValue: 100 }, shift: 'translateX(-0%)' },
    { props: { modelValue: 140 }, shift: 'translateX(-0%)' },
  ])('$props fills by $shift', ({ props, shift }) => {
    const w = mount(Progress, { props })
    expect(w.find('[data-slot="progress-indicator"]').attributes('style')).toContain(shift)
  })
})
