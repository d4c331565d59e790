import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { TooltipProvider } from 'reka-ui'
import { h } from 'vue'
import { useDownloadStore } from './downloadStore'
import { waitFor } from '@/test-support/fakeHost'
import DownloadsPage from './DownloadsPage.vue'
import type { DownloadQueueItem, DownloadStatus } from './types'

const env = vi.hoisted(() => ({ desktop: true, picked: null as string | null }))

vi.mock('@/core/bridge', () => ({
  get isDesktopShell() {
    return env.desktop
  },
  isPageWindow: false,
  invoke: async (name: string) => (name === 'pickFolder' ? env.picked : null),
}))

function item(sampleId: string, status: DownloadStatus, extra: Partial<DownloadQueueItem> = {}): DownloadQueueItem {
  return { id: `p1-${sampleId}`, sampleId, packId: 'p1', packTitle: 'Drums', title: `Sample ${sampleId}`, filename: 'x.wav', status, progress: 0, addedAt: 0, ...extra }
}

async function mountPage(items: DownloadQueueItem[], folder: string | null = '/music') {
  const store = useDownloadStore()
  store.queue = items
  store.downloadFolder = folder
  const wrapper = mount({ render: () => h(TooltipProvider, () => h(DownloadsPage)) }, { attachTo: document.body })
  // Rows are made a few a frame.
  for (let frame = 0; frame < 4; frame++) {
    await new Promise((next) => requestAnimationFrame(next))
    await flushPromises()
  }
  return { store, wrapper }
}

beforeEach(() => {
  // The virtual list builds the rows that fit its box; happy-dom lays nothing out.
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600)
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(800)
  localStorage.clear()
  env.desktop = true
  env.picked = null
  setActivePinia(createPinia())
})

describe('DownloadsPage', () => {
  it.each([
    ['all', 'Загрузок пока нет'],
    ['active', 'Ничего не найдено'],
    ['error', 'Ничего не найдено'],
  ])('shows the empty text of the %s tab with no counts', async (tab, text) => {
    const { wrapper } = await mountPage([])
    await wrapper.find(`[data-tab="${tab}"]`).trigger('click')
    expect(wrapper.find('[data-testid="downloads-empty"]').text()).toBe(text)
    expect(wrapper.findAll('[data-testid="tab-count"]')).toHaveLength(0)
    wrapper.unmount()
  })

  it.each([
    [['queued', 'downloading'], false],
    [['queued', 'error'], true],
    [['done'], true],
  ] as const)('offers to clear the history for %j: %s', async (states, offered) => {
    const { wrapper } = await mountPage(states.map((s, i) => item(String(i), s)))
    expect(wrapper.find('[data-testid="clear-history"]').exists()).toBe(offered)
    wrapper.unmount()
  })

  it('shows the folder, or "Не выбрана", and takes a new one at once', async () => {
    const { wrapper, store } = await mountPage([], null)
    expect(wrapper.find('[data-testid="download-folder"]').text()).toBe('Не выбрана')
    env.picked = '/new/place'
    await wrapper.find('[data-testid="change-folder"]').trigger('click')
    await waitFor(() => expect(wrapper.find('[data-testid="download-folder"]').text()).toBe('/new/place'))
    env.picked = null
    await wrapper.find('[data-testid="change-folder"]').trigger('click')
    await flushPromises()
    expect(store.downloadFolder).toBe('/new/place')
    wrapper.unmount()
  })

  it('offers the actions of each state, and they act on the clicked row', async () => {
    const rows = [
      item('a', 'queued', { addedAt: 3 }),
      item('a', 'error', { addedAt: 2, error: 'HTTP 500' }),
      item('b', 'done', { savedPath: '/music/Drums/b.wav' }),
      item('c', 'done'),
      item('d', 'downloading'),
    ]
    const { wrapper, store } = await mountPage(rows)
    const shown = wrapper.findAll('[data-testid="download-row"]')
    const labels = shown.map((row) => row.findAll('button').map((b) => b.attributes('aria-label')))
    expect(labels).toEqual([['Отменить'], ['Повторить', 'Удалить из списка'], ['Показать в папке', 'Удалить из списка'], ['Удалить из списка'], []])
    expect(shown[1].find('[data-testid="download-error"]').text()).toBe('HTTP 500')
    expect(shown[0].text()).toContain('В очереди')
    expect(shown[4].find('[data-testid="download-progress"] div').attributes('style')).toContain('width: 0%')

    // Remove on the older row of p1-a leaves the newer, queued one.
    await shown[1].find('[aria-label="Удалить из списка"]').trigger('click')
    expect(store.queue.map((i) => `${i.sampleId}:${i.status}`)).toEqual(['a:queued', 'b:done', 'c:done', 'd:downloading'])
    wrapper.unmount()
  })

  it('shows the one tooltip beside the action under the pointer, and hides it on leaving or scrolling', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const { wrapper } = await mountPage([item('a', 'error', { error: 'x' }), item('b', 'done', { savedPath: '/m/b.wav' })])
    // The content repeats its text for screen readers under role="tooltip".
    const tooltip = () => document.querySelector('[data-testid="action-tooltip"] [role="tooltip"]')?.textContent ?? null
    const hover = async (label: string) => {
      await wrapper.find(`[aria-label="${label}"]`).trigger('pointerover', { pointerType: 'mouse' })
      await flushPromises()
    }
    await hover('Повторить')
    expect(tooltip()).toBeNull()
    vi.advanceTimersByTime(700)
    await flushPromises()
    expect(tooltip()).toBe('Повторить')
    await hover('Показать в папке') // one is open: the next shows at once
    expect(tooltip()).toBe('Показать в папке')
    await wrapper.find('[aria-label="Показать в папке"]').trigger('pointerout', { relatedTarget: document.body })
    await flushPromises()
    expect(tooltip()).toBeNull()
    await hover('Показать в папке')
    vi.advanceTimersByTime(700)
    await flushPromises()
    expect(tooltip()).toBe('Показать в папке')
    await wrapper.find('[data-testid="downloads-list"]').trigger('scroll')
    await flushPromises()
    expect(tooltip()).toBeNull()
    vi.useRealTimers()
    wrapper.unmount()
  })

  it('cancels the clicked queued row only', async () => {
    const { wrapper, store } = await mountPage([item('a', 'queued', { addedAt: 3 }), item('a', 'done', { addedAt: 1 })])
    await wrapper.find('[aria-label="Отменить"]').trigger('click')
    expect(store.queue.map((i) => i.addedAt)).toEqual([1])
    wrapper.unmount()
  })
})
