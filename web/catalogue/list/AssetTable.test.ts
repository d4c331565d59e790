import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { SampleRecord } from '@/core/api/types'
import { sampleRecord } from '../fixtures'
import { FakeIntersectionObserver } from '@/test-support/fakeIntersectionObserver'
import { useDockPlayerStore } from '../player/dockPlayerStore'
import AssetTable from './AssetTable.vue'

const rows = (from: number, count: number): SampleRecord[] =>
  Array.from({ length: count }, (_, i) => sampleRecord(`s${from + i}`))

const settle = () => new Promise((resolve) => setTimeout(resolve, 30))

let wrapper: VueWrapper | null = null

/**
 * The list over a fake loader that answers pages in turn: a number of rows,
 * "error" (an error answer the store swallows: nothing added) or "reject".
 */
function mountList(first: number, pages: Array<number | 'error' | 'reject'>, extent: { total?: number; pageSize?: number }) {
  setActivePinia(createPinia())
  let shown = rows(0, first)
  const loader = {
    calls: 0,
    async loadMore() {
      loader.calls++
      const page = pages.shift()
      if (page === 'reject' || page === undefined) throw new Error('offline')
      if (page === 'error') return
      shown = [...shown, ...rows(shown.length, page)]
      await wrapper!.setProps({ assets: shown })
    },
  }
  wrapper = mount(AssetTable, {
    props: { assets: shown, loadMore: loader.loadMore, ...extent },
    attachTo: document.body,
    global: { stubs: { Asset: true } },
  })
  return loader
}

beforeEach(() => {
  FakeIntersectionObserver.inView = true
  vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver)
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.unstubAllGlobals()
  document.body.innerHTML = ''
})

describe('AssetTable asks for pages while its end is in view', () => {
  it.each([
    { name: 'a short first page asks nothing', first: 2, pages: [], extent: { total: 2, pageSize: 20 }, calls: 0 },
    { name: 'a short first page of an unknown total asks nothing', first: 2, pages: [], extent: { pageSize: 20 }, calls: 0 },
    { name: 'all of the total shown asks nothing', first: 20, pages: [], extent: { total: 20, pageSize: 20 }, calls: 0 },
    { name: 'pages until the total shows', first: 20, pages: [20, 5], extent: { total: 45, pageSize: 20 }, calls: 2 },
    { name: 'an exact total ends on a full page', first: 20, pages: [20], extent: { total: 40, pageSize: 20 }, calls: 1 },
    { name: 'full pages until a short one', first: 20, pages: [20, 3], extent: { pageSize: 20 }, calls: 2 },
    { name: 'a failing page is asked once', first: 20, pages: ['error', 20], extent: { total: 40, pageSize: 20 }, calls: 1 },
    { name: 'a rejected page is asked once', first: 20, pages: ['reject', 20], extent: { total: 40, pageSize: 20 }, calls: 1 },
    { name: 'a page that brings nothing is asked once', first: 2, pages: [0, 0], extent: {}, calls: 1 },
  ] as const)('$name', async ({ first, pages, extent, calls }) => {
    const loader = mountList(first, [...pages], extent)
    await settle()
    await settle()
    expect(loader.calls).toBe(calls)
  })

  it('after failed pages, the end left in view asks again by itself after 2 s, then 4 s', async () => {
    vi.useFakeTimers()
    try {
      const loader = mountList(20, ['error', 'reject', 20], { total: 80, pageSize: 20 })
      await vi.advanceTimersByTimeAsync(10)
      expect(loader.calls).toBe(1)
      await vi.advanceTimersByTimeAsync(2000)
      expect(loader.calls).toBe(2)
      await vi.advanceTimersByTimeAsync(3900)
      expect(loader.calls).toBe(2)
      await vi.advanceTimersByTimeAsync(100)
      expect((wrapper!.props() as { assets: SampleRecord[] }).assets).toHaveLength(40)
      // Rows came and the end is still in view: the next page at once.
      expect(loader.calls).toBe(4)
    } finally {
      vi.useRealTimers()
    }
  })

  it('a scroll while the end is out of view asks nothing', async () => {
    FakeIntersectionObserver.inView = false
    const loader = mountList(20, [20], { total: 80, pageSize: 20 })
    await settle()
    window.dispatchEvent(new Event('scroll'))
    await settle()
    expect(loader.calls).toBe(0)
  })
})

describe('AssetTable arrow keys', () => {
  const slider = () => {
    const thumb = document.body.appendChild(document.createElement('span'))
    thumb.setAttribute('role', 'slider')
    thumb.tabIndex = 0
    return thumb
  }
  const textField = () => document.body.appendChild(document.createElement('input'))

  it.each([
    { focus: 'the page', make: null, current: 's0' },
    { focus: 'a slider', make: slider, current: null },
    { focus: 'a text field', make: textField, current: null },
  ])('ArrowDown with the focus on $focus makes $current current', async ({ make, current }) => {
    mountList(3, [], {})
    const focused = make?.() ?? null
    focused?.focus()
    const event = new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true })
    ;(focused ?? window).dispatchEvent(event)
    await flushPromises()
    expect(useDockPlayerStore().currentSample?.id ?? null).toBe(current)
    expect(event.defaultPrevented).toBe(current !== null)
  })
})
