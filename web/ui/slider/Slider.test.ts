import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { Slider } from '.'

describe('Slider', () => {
  it.each([
    { model: [40], thumbs: 1 },
    { model: [0, 200], thumbs: 2 },
  ])('model $model shows $thumbs thumb(s)', ({ model, thumbs }) => {
    const w = mount(Slider, { props: { modelValue: model, max: 200 } })
    expect(w.findAll('[data-slot="slider-thumb"]')).toHaveLength(thumbs)
  })
})
