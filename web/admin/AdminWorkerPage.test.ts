import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { freshFakeApi } from '@/test-support/fakeApi'
import AdminWorkerPage from './AdminWorkerPage.vue'
import { useAdminToast } from './toast'
import type { WorkerStats } from './worker'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

const PATH = '/api/v1/admin/stats/worker'

function stats(extra: Partial<WorkerStats> = {}): WorkerStats {
  return { queued: 0, running: 0, complete: 0, failed: 0, running_jobs: [], queued_jobs: [], ...extra }
}

let api: ReturnType<typeof freshFakeApi>
beforeEach(() => {
  vi.useFakeTimers()
  api = freshFakeApi()
})
afterEach(() => {
  vi.runOnlyPendingTimers()
  vi.useRealTimers()
})

async function mountPage(first: WorkerStats | null = stats()) {
  const wrapper = mount(AdminWorkerPage)
  if (first) await api.last().ok(first)
  await flushPromises()
  return wrapper
}

const loads = () => api.calls.filter((c) => c.path === PATH).length

async function tick(ms = 5000) {
  vi.advanceTimersByTime(ms)
  await flushPromises()
}

describe('AdminWorkerPage', () => {
  it('shows the counters, the jobs with blanks for "_" and "—" for a missing time', async () => {
    const queuedAt = new Date(2026, 2, 5, 9, 5, 31).toISOString()
    const wrapper = await mountPage(
      stats({
        queued: 2,
        running: 0,
        complete: 7,
        failed: 1,
        running_jobs: [],
        queued_jobs: [
          { job_id: 'abcdef0123456789', function: 'recalculate_pack_tags', enqueue_time: queuedAt },
          { job_id: 'x2', function: 'process_sample', enqueue_time: null },
        ],
      }),
    )
    const counter = (key: string) => wrapper.find(`[data-counter="${key}"] .admin-stat-value`)
    expect(counter('queued').classes()).toContain('text-amber-400')
    expect(counter('running').classes()).not.toContain('text-sky-400')
    expect(counter('complete').classes()).toContain('text-emerald-400')
    expect(counter('failed').classes()).toContain('text-red-400')
    expect(wrapper.find('[data-testid="worker-running"]').text()).toContain('Нет активных задач')
    const queued = wrapper.find('[data-testid="worker-queued"]')
    expect(queued.findAll('[data-testid="job-name"]').map((n) => n.text())).toEqual(['recalculate pack tags', 'process sample'])
    expect(queued.findAll('[data-testid="job-time"]').map((n) => n.text())).toEqual(['09:05:31', '—'])
    expect(queued.findAll('[data-testid="job-id"]').map((n) => n.text())).toEqual(['abcdef01', 'x2'])
    wrapper.unmount()
  })

  it('"failed" 0 keeps the default colour; empty lists say so', async () => {
    const wrapper = await mountPage(stats())
    expect(wrapper.find('[data-counter="failed"] .admin-stat-value').classes()).not.toContain('text-red-400')
    expect(wrapper.find('[data-testid="worker-queued"]').text()).toContain('Очередь пуста')
    wrapper.unmount()
  })

  it('with auto refresh off sends nothing until "Обновить"; on again, it resumes at the next tick', async () => {
    const wrapper = await mountPage()
    await wrapper.find('[data-testid="worker-auto"]').trigger('click')
    expect(wrapper.find('[data-testid="worker-auto"]').text()).toBe('Авто: выкл')
    expect(wrapper.find('[data-testid="worker-footer"]').text()).toBe('Автообновление каждые 5 с (выключено)')
    await tick(20_000)
    expect(loads()).toBe(1)

    await wrapper.find('[data-testid="worker-refresh"]').trigger('click')
    expect(loads()).toBe(2)
    await api.last().ok(stats())

    await wrapper.find('[data-testid="worker-auto"]').trigger('click')
    expect(loads()).toBe(2)
    await tick()
    expect(loads()).toBe(3)
    wrapper.unmount()
  })

  it('a slow reply skips the ticks that come meanwhile; the next tick after it loads', async () => {
    const wrapper = await mountPage(null)
    expect(wrapper.find('[data-testid="worker-loading"]').exists()).toBe(true)
    await tick(16_000)
    expect(loads()).toBe(1)
    expect(wrapper.find('[data-testid="worker-refresh"]').attributes('disabled')).toBeDefined()
    await api.last().ok(stats({ complete: 3 }))
    await tick(4000)
    expect(loads()).toBe(2)
    wrapper.unmount()
  })

  it.each([
    ['a refusal', (c: ReturnType<typeof api.last>) => c.fail(500, { detail: 'Redis down' }), 'Redis down'],
    ['a refusal without detail', (c: ReturnType<typeof api.last>) => c.fail(502, {}), 'Ошибка загрузки'],
    ['a network failure', (c: ReturnType<typeof api.last>) => c.drop(), 'Ошибка загрузки'],
  ])('after %s the last reply stays, a toast tells, and the next tick loads again', async (_, fail, text) => {
    const { toasts } = useAdminToast()
    const wrapper = await mountPage(stats({ complete: 4 }))
    await tick()
    await fail(api.last())
    expect(toasts.value.at(-1)).toMatchObject({ message: text, type: 'err' })
    expect(wrapper.find('[data-counter="complete"] .admin-stat-value').text()).toBe('4')
    expect(wrapper.find('[data-testid="worker-refresh"]').attributes('disabled')).toBeUndefined()
    await tick()
    expect(loads()).toBe(3)
    wrapper.unmount()
  })

  it('leaving the page stops the timer, and a reply arriving after it changes nothing', async () => {
    const wrapper = await mountPage()
    await tick()
    const pending = api.last()
    wrapper.unmount()
    await pending.ok(stats({ complete: 9 }))
    await tick(30_000)
    expect(loads()).toBe(2)
  })
})
