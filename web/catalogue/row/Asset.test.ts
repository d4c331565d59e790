import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { clearTokens, setTokens } from '@/core/api/tokens'
import type { SampleRecord, TagRecord } from '@/core/api/types'
import { useSessionStore } from '@/core/session'
import { fakeApi, freshFakeApi } from '@/test-support/fakeApi'
import { sampleRecord } from '../fixtures'
import { useDockPlayerStore } from '../player/dockPlayerStore'
import Asset from './Asset.vue'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

const TAGS: TagRecord[] = [
  { id: 1, name: 'drums', category: 'instrument' },
  { id: 2, name: 'dark', category: 'mood' },
  { id: 3, name: 'trap', category: 'genre' },
]

let wrapper: VueWrapper | null = null
let router: Router

async function mountRow(props: { asset: SampleRecord } & Record<string, unknown>, { signedIn = true } = {}) {
  const pinia = createPinia()
  setActivePinia(pinia)
  freshFakeApi()
  router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', component: { template: '<div/>' } },
      { path: '/auth', name: 'Auth', component: { template: '<div/>' } },
      { path: '/sample/:id', component: { template: '<div/>' } },
      { path: '/sample-pack/:id', component: { template: '<div/>' } },
    ],
  })
  await router.push('/')
  clearTokens()
  if (signedIn) {
    setTokens('access', 'refresh')
    useSessionStore().user = { id: 'u', email: 'u@x', username: 'u', role: 'admin', is_active: true, created_at: '' }
  }
  wrapper = mount(Asset, { props: props as InstanceType<typeof Asset>['$props'], attachTo: document.body, global: { plugins: [pinia, router] } })
  return wrapper
}

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 })
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.useRealTimers()
})

describe('Asset playback', () => {
  it.each([
    ['two presses 50 ms apart toggle once', 50, 1],
    ['two presses 100 ms apart toggle twice', 100, 2],
  ])('%s', async (_, gap, toggles) => {
    const row = await mountRow({ asset: sampleRecord('a'), viewType: 'desktop', show: { filename: true, play: true } })
    const dock = useDockPlayerStore()
    const togglePlay = vi.spyOn(dock, 'togglePlay').mockResolvedValue()
    await row.get('[data-slot="row-play"]').trigger('click')
    vi.advanceTimersByTime(gap)
    await row.get('[data-slot="row-play"]').trigger('click')
    await flushPromises()
    expect(togglePlay).toHaveBeenCalledTimes(toggles)
    expect(dock.currentSample?.id).toBe('a')
  })

  it('registers a handle for a sample without a waveform', async () => {
    await mountRow({ asset: sampleRecord('a', { waveform_peaks: null }) })
    const dock = useDockPlayerStore()
    await dock.switchToSample(sampleRecord('a'))
    expect(dock.getCurrentPlayer()).not.toBeNull()
    wrapper!.unmount()
    wrapper = null
    expect(dock.getCurrentPlayer()).toBeNull()
  })

  it.each([
    [' ', 'togglePlay'],
    ['d', 'download'],
    ['Enter', 'pack'],
  ])('key %j on the focused row', async (key, effect) => {
    const download = vi.fn()
    const row = await mountRow({
      asset: sampleRecord('a', { sample_pack: { id: 'p1', title: 'Pack' } }),
      download,
    })
    const togglePlay = vi.spyOn(useDockPlayerStore(), 'togglePlay').mockResolvedValue()
    const element = row.get('[data-asset-item]').element as HTMLElement
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })
    element.dispatchEvent(event)
    await flushPromises()
    expect(event.defaultPrevented).toBe(true)
    expect(togglePlay).toHaveBeenCalledTimes(effect === 'togglePlay' ? 1 : 0)
    expect(download).toHaveBeenCalledTimes(effect === 'download' ? 1 : 0)
    expect(router.currentRoute.value.path).toBe(effect === 'pack' ? '/sample-pack/p1' : '/')
  })
})

describe('Asset favourite', () => {
  it('a signed-out heart goes to sign-in and sends nothing', async () => {
    const row = await mountRow({ asset: sampleRecord('a') }, { signedIn: false })
    await row.get('[data-slot="row-favourite"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.name).toBe('Auth')
    expect(fakeApi.current.calls).toHaveLength(0)
  })

  it('a sample held by no list still sends its request and shows the answer', async () => {
    const asset = sampleRecord('solo', { is_favorite: false })
    const row = await mountRow({ asset, viewType: 'stacked' })
    await row.get('[data-slot="row-favourite"]').trigger('click')
    expect(row.get('[data-slot="row-favourite"]').attributes('aria-pressed')).toBe('true')
    const [call] = fakeApi.current.open('/api/v1/samples/{sample_id}/favorite')
    expect(call.method).toBe('POST')
    await call.ok(undefined, 204)
    await flushPromises()
    expect(asset.is_favorite).toBe(true)
    expect(row.get('[data-slot="row-favourite"]').attributes('aria-pressed')).toBe('true')
  })
})

describe('Asset tag editor', () => {
  const editable = (save: (s: SampleRecord, ids: number[]) => unknown) =>
    mountRow({ asset: sampleRecord('a', { tags: TAGS }), tag: 'div', onTagSave: save })

  const chip = (row: VueWrapper, name: string) =>
    row.findAll('[data-slot="tag-editor-chip"]').find((c) => c.text().includes(name))!

  it('two removals 300 ms apart save once, 600 ms after the second', async () => {
    const save = vi.fn()
    const row = await editable(save)
    await chip(row, 'drums').trigger('mousedown')
    vi.advanceTimersByTime(300)
    await chip(row, 'dark').trigger('mousedown')
    vi.advanceTimersByTime(599)
    expect(save).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    await flushPromises()
    expect(save).toHaveBeenCalledTimes(1)
    expect(save.mock.calls[0][1]).toEqual([3])
  })

  it('an edit made while a save runs is saved after it and stays shown', async () => {
    let finish: () => void = () => {}
    const save = vi.fn((_sample: SampleRecord, _ids: number[]) => new Promise<void>((resolve) => (finish = resolve)))
    const row = await editable(save)
    await chip(row, 'drums').trigger('mousedown')
    vi.advanceTimersByTime(600)
    expect(save).toHaveBeenCalledTimes(1)
    await chip(row, 'dark').trigger('mousedown')
    // The service answers the first save with the list it got.
    finish()
    await flushPromises()
    await row.setProps({ asset: sampleRecord('a', { tags: [TAGS[1], TAGS[2]] }) })
    expect(row.findAll('[data-slot="tag-editor-chip"]').map((c) => c.text())).toEqual(['trap'])
    vi.advanceTimersByTime(600)
    await flushPromises()
    expect(save.mock.calls.map((c) => c[1])).toEqual([[2, 3], [3]])
  })

  it('a pending save is sent when the row goes away', async () => {
    const save = vi.fn()
    const row = await editable(save)
    await chip(row, 'trap').trigger('mousedown')
    row.unmount()
    wrapper = null
    expect(save).toHaveBeenCalledTimes(1)
    expect(save.mock.calls[0][1]).toEqual([1, 2])
  })
})
