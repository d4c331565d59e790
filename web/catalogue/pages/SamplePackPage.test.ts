import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia, type Pinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { SamplePackRecord } from '@/core/api/types'
import { fakeApi, freshFakeApi } from '@/test-support/fakeApi'
import { sampleRecord } from '../fixtures'
import SamplePackPage from './SamplePackPage.vue'
import SamplePage from './SamplePage.vue'
import { usePackDownload } from './usePackDownload'
import { useDownloadStore } from '@/downloads'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

const pack = (id: string): SamplePackRecord => ({ id, title: `Pack ${id}`, moderation_status: 'approved', created_at: '' })
const mounted: VueWrapper[] = []
let pinia: Pinia

/** A page at `path` as the shell shows it: one instance per address. */
async function show(component: typeof SamplePackPage | typeof SamplePage, path: string) {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/sample-pack/:id', component },
      { path: '/sample/:id', component },
      { path: '/:any(.*)*', name: 'Search', component: { template: '<div/>' } },
    ],
  })
  await router.push(path)
  const page = mount(component, { global: { plugins: [pinia, router], stubs: { SamplesSection: true, AssetTable: true } } })
  mounted.push(page)
  return page
}

beforeEach(() => {
  pinia = createPinia()
  setActivePinia(pinia)
  freshFakeApi()
})
afterEach(() => mounted.splice(0).forEach((page) => page.unmount()))

describe('a late answer for the page opened before', () => {
  it('never shows on the pack page opened after it', async () => {
    const first = await show(SamplePackPage, '/sample-pack/p1')
    const [forFirst] = fakeApi.current.open('/api/v1/sample-packs/{pack_id}')
    first.unmount()
    const second = await show(SamplePackPage, '/sample-pack/p2')
    const [forSecond] = fakeApi.current.open('/api/v1/sample-packs/{pack_id}').filter((c) => c !== forFirst)
    await forSecond.fail(404, { detail: 'Пак не найден' })
    await forFirst.ok(pack('p1'))
    await flushPromises()
    expect(second.text()).toContain('Пак не найден')
    expect(second.text()).not.toContain('Pack p1')
  })

  it('never shows on the sample page once its id has changed', async () => {
    const page = await show(SamplePage, '/sample/a')
    const [forFirst] = fakeApi.current.open('/api/v1/samples/{sample_id}')
    await page.vm.$router.push('/sample/b')
    await flushPromises()
    const [forSecond] = fakeApi.current.open('/api/v1/samples/{sample_id}').filter((c) => c !== forFirst)
    await forSecond.ok(sampleRecord('b', { title: 'Bee' }))
    await forFirst.ok(sampleRecord('a', { title: 'Ay' }))
    await flushPromises()
    expect(page.text()).toContain('Bee')
    expect(page.text()).not.toContain('Ay')
  })
})

describe('sample page', () => {
  it('shows "Похожие семплы не найдены" without similar samples', async () => {
    const page = await show(SamplePage, '/sample/a')
    await fakeApi.current.open('/api/v1/samples/{sample_id}')[0].ok(sampleRecord('a'))
    await fakeApi.current.open('/api/v1/samples/{sample_id}/similar')[0].ok({ items: [] })
    await flushPromises()
    expect(page.text()).toContain('Похожие семплы не найдены')
  })

  it.each([
    ['a 404', (call: { fail: (s: number) => Promise<void> }) => call.fail(404)],
    ['no answer at all', (call: { drop: () => Promise<void> }) => call.drop()],
  ])('%s shows "Семпл не найден"', async (_, answer) => {
    const page = await show(SamplePage, '/sample/a')
    await answer(fakeApi.current.open('/api/v1/samples/{sample_id}')[0] as never)
    await flushPromises()
    expect(page.text()).toContain('Семпл не найден')
  })
})

describe('pack page header', () => {
  it('shares the public site address, says so for 2 s, and offers no whole-pack download in a browser', async () => {
    vi.useFakeTimers()
    const writeText = vi.fn(async () => {})
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true })
    try {
      const page = await show(SamplePackPage, '/sample-pack/p1')
      await fakeApi.current.open('/api/v1/sample-packs/{pack_id}')[0].ok(pack('p1'))
      await flushPromises()
      expect(page.find('[data-slot="pack-download"]').exists()).toBe(false)
      await page.get('[data-slot="pack-share"]').trigger('click')
      await flushPromises()
      expect(writeText).toHaveBeenCalledWith('https://lirvat.ru/sample-pack/p1')
      expect(page.get('[data-slot="pack-share"]').text()).toBe('Скопировано!')
      vi.advanceTimersByTime(2000)
      await flushPromises()
      expect(page.get('[data-slot="pack-share"]').text()).toBe('Поделиться')
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('whole-pack download', () => {
  it.each([
    ['a page without any answer', (call: { drop: () => Promise<void> }) => call.drop()],
    ['an empty first page', (call: { ok: (d: unknown) => Promise<void> }) => call.ok({ items: [], total_pages: 0 })],
  ])('%s queues nothing and ends preparing', async (_, answer) => {
    const whole = usePackDownload(() => pack('p1'), () => null)
    const enqueueMany = vi.spyOn(useDownloadStore(), 'enqueueMany')
    const run = whole.downloadPack()
    expect(whole.label.value).toBe('Подготовка...')
    const [first] = fakeApi.current.open('/api/v1/samples')
    expect(first.init.params?.query).toEqual({ pack_id: 'p1', limit: 50, page: 1 })
    await answer(first as never)
    await run
    expect(enqueueMany).not.toHaveBeenCalled()
    expect(whole.label.value).toBe('Скачать весь пак')
  })

  it('queues only the samples not downloaded yet, and reads "Загружено" once all are', async () => {
    const downloads = useDownloadStore()
    // The queue's pump is not under test: the items stay as they are put.
    downloads.queue = [
      { id: 'p1-s2', sampleId: 's2', packId: 'p1', packTitle: 'Pack p1', title: 'Two', filename: 'Two.wav', status: 'done', progress: 100, addedAt: 1 },
    ]
    const enqueueMany = vi.spyOn(downloads, 'enqueueMany').mockImplementation((entries) => {
      downloads.queue = [...entries.map((e) => ({ ...e, status: 'done' as const, progress: 100, addedAt: 2 })), ...downloads.queue]
    })
    const whole = usePackDownload(() => pack('p1'), () => 3)
    expect([whole.label.value, whole.disabled.value]).toEqual(['Скачать весь пак', false])

    const run = whole.downloadPack()
    await fakeApi.current.open('/api/v1/samples')[0].ok({
      items: [sampleRecord('s1', { title: '' }), sampleRecord('s2'), sampleRecord('s3', { title: '' })],
      total_pages: 1,
    })
    await run
    // Untitled samples keep the number of their place in the whole pack.
    expect(enqueueMany.mock.calls[0][0].map((e) => `${e.sampleId}:${e.title}`)).toEqual(['s1:sample-1', 's3:sample-3'])
    expect([whole.label.value, whole.disabled.value]).toEqual(['Загружено', true])
  })
})
