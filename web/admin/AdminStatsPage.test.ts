import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import { freshFakeApi } from '@/test-support/fakeApi'
import AdminStatsPage from './AdminStatsPage.vue'
import { useAdminToast } from './toast'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())
// jsdom has no canvas: the charts are drawn in the browser tests.
vi.mock('./echarts', () => ({ VChart: defineComponent({ props: ['option', 'autoresize'], render: () => h('div') }) }))

const TOP = '/api/v1/admin/stats/search/top-queries'
const point = (count: number) => ({ items: [{ period_start: '2026-03-01T00:00:00+00:00', count, distinct_queries: 1 }] })

let api: ReturnType<typeof freshFakeApi>
beforeEach(() => {
  vi.useFakeTimers({ now: new Date(2026, 2, 31, 12) })
  api = freshFakeApi()
})
afterEach(() => {
  vi.runOnlyPendingTimers()
  vi.useRealTimers()
})

/** Answers the four open requests of a load; `top` may fail instead. */
async function answerLoad(count: number, top: 'ok' | 'fail' = 'ok') {
  const open = api.open()
  expect(open).toHaveLength(4)
  for (const call of open) {
    if (call.path !== TOP) await call.ok(point(count))
    else if (top === 'ok') await call.ok({ items: [{ query: `q${count}`, count }] })
    else await call.fail(500, { detail: 'top failed' })
  }
  await flushPromises()
}

async function mountPage() {
  const wrapper = mount(AdminStatsPage)
  await flushPromises()
  return wrapper
}

const total = (wrapper: Awaited<ReturnType<typeof mountPage>>, key: string) =>
  wrapper.find(`[data-total="${key}"] .admin-stat-value`).text()

describe('AdminStatsPage', () => {
  it('opens on the last 30 days with one load of four requests', async () => {
    await mountPage()
    const queries = api.open().map((c) => c.init.params?.query)
    expect(queries).toEqual([
      { from_ts: '2026-03-01', to_ts: '2026-03-31', granularity: 'day' },
      { from_ts: '2026-03-01', to_ts: '2026-03-31', granularity: 'day' },
      { from_ts: '2026-03-01', to_ts: '2026-03-31', granularity: 'day' },
      { from_ts: '2026-03-01', to_ts: '2026-03-31', limit: 25 },
    ])
  })

  it('under "custom" loads 250 ms after the last change, without an emptied date', async () => {
    const wrapper = await mountPage()
    await answerLoad(1)
    await wrapper.find('[data-testid="stats-range-custom"]').trigger('click')
    await flushPromises()
    expect(api.open()).toHaveLength(0)

    await wrapper.find('[data-testid="stats-to"]').setValue('2026-03-20')
    vi.advanceTimersByTime(200)
    await wrapper.find('[data-testid="stats-from"]').setValue('')
    vi.advanceTimersByTime(200)
    expect(api.open()).toHaveLength(0)
    vi.advanceTimersByTime(50)
    await flushPromises()
    expect(api.open().map((c) => c.init.params?.query)[0]).toEqual({ to_ts: '2026-03-20', granularity: 'day' })
  })

  it('under "30d" a change loads nothing until "Обновить"', async () => {
    const wrapper = await mountPage()
    await answerLoad(1)
    await wrapper.find('[data-testid="stats-from"]').setValue('2026-03-10')
    vi.advanceTimersByTime(1000)
    await flushPromises()
    expect(api.open()).toHaveLength(0)
    await wrapper.find('[data-testid="stats-refresh"]').trigger('click')
    expect(api.open()[0].init.params?.query).toMatchObject({ from_ts: '2026-03-10' })
  })

  it('a failed top-queries request toasts its detail and keeps all four previous replies', async () => {
    const wrapper = await mountPage()
    await answerLoad(7)
    expect(total(wrapper, 'favorites')).toBe('7')
    await wrapper.find('[data-testid="stats-top-refresh"]').trigger('click')
    expect(wrapper.find('[data-testid="stats-refresh"]').attributes('disabled')).toBeDefined()
    await answerLoad(9, 'fail')
    expect(useAdminToast().toasts.value.at(-1)?.message).toBe('top failed')
    expect(total(wrapper, 'favorites')).toBe('7')
    expect(total(wrapper, 'distinct')).toBe('1')
    expect(wrapper.findAll('[data-testid="stats-top-query"]').map((q) => q.text())).toEqual(['q7'])
    expect(wrapper.find('[data-testid="stats-refresh"]').attributes('disabled')).toBeUndefined()
  })
})
