import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { defineComponent, h } from 'vue'
import AdminLayout from './AdminLayout.vue'
import { useAdminToast } from './toast'

const { toasts, toast, remove } = useAdminToast()
const messages = () => toasts.value.map((t) => t.message)

beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  vi.runAllTimers()
  vi.useRealTimers()
})

describe('useAdminToast', () => {
  it('each toast leaves 3.5 s after it came, whatever came between', () => {
    toast('a')
    vi.advanceTimersByTime(1000)
    toast('b', 'ok')
    vi.advanceTimersByTime(1000)
    toast('c', 'err')
    const seen: Array<[number, string[]]> = []
    for (const at of [3499, 3500, 4500, 5500]) {
      vi.advanceTimersByTime(at - (seen.at(-1)?.[0] ?? 2000))
      seen.push([at, messages()])
    }
    expect(seen).toEqual([
      [3499, ['a', 'b', 'c']],
      [3500, ['b', 'c']],
      [4500, ['c']],
      [5500, []],
    ])
  })

  it('gives ids from 1 upwards, "info" by default, and replaces the list on each change', () => {
    const before = toasts.value
    toast('plain')
    toast('good', 'ok')
    expect(toasts.value).not.toBe(before)
    const [plain, good] = toasts.value
    expect(good.id).toBe(plain.id + 1)
    expect([plain.type, good.type]).toEqual(['info', 'ok'])
  })

  it('removes a toast at once; an unknown id changes nothing', () => {
    toast('x')
    toast('y')
    const shown = toasts.value
    remove(-5)
    expect(toasts.value).toBe(shown)
    remove(shown[0].id)
    expect(messages()).toEqual(['y'])
  })
})

describe('AdminLayout', () => {
  const page = (name: string) =>
    defineComponent({
      setup: () => () => h('section', { 'data-page': name }, name),
    })

  it('keeps a toast on screen across a change of admin page', async () => {
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [
        {
          path: '/admin',
          component: AdminLayout,
          children: [
            { path: 'one', component: page('one') },
            { path: 'two', component: page('two') },
          ],
        },
      ],
    })
    await router.push('/admin/one')
    const wrapper = mount({ render: () => h(AdminLayout) }, { global: { plugins: [router] } })
    await flushPromises()
    toast('Сохранено', 'ok')
    await router.push('/admin/two')
    await flushPromises()
    expect(wrapper.find('[data-page="two"]').exists()).toBe(true)
    // The toasts live on the body, outside the layout's own element.
    const shown = document.querySelector('[data-testid="admin-toasts"] [data-type="ok"]')
    expect(shown?.textContent?.trim()).toBe('Сохранено')
    vi.advanceTimersByTime(3500)
    await flushPromises()
    const left = [...document.querySelectorAll('[data-testid="admin-toasts"] [role="status"]')].filter((t) => t.textContent?.trim() === 'Сохранено')
    expect(left).toHaveLength(0)
    wrapper.unmount()
  })
})
