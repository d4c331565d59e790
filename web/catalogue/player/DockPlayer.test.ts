import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { clearTokens, setTokens } from '@/core/api/tokens'
import { useSessionStore } from '@/core/session'
import { fakeApi, freshFakeApi } from '@/test-support/fakeApi'
import { sampleRecord } from '../fixtures'
import { useSampleStore } from '../sampleStore'
import DockPlayer from './DockPlayer.vue'
import { useDockPlayerStore, type PlayerHandle } from './dockPlayerStore'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

let wrapper: VueWrapper | null = null
let router: Router
let toggles = 0

function handle(): PlayerHandle {
  return { play() {}, pause() {}, toggle: () => void toggles++, seek() {}, setVolume() {}, destroy() {}, isPlaying: () => false }
}

async function setup({ signedIn = true } = {}) {
  const pinia = createPinia()
  setActivePinia(pinia)
  router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', component: { template: '<div/>' } },
      { path: '/auth', name: 'Auth', component: { template: '<div/>' } },
      { path: '/sample-pack/:id', component: { template: '<div/>' } },
    ],
  })
  await router.push('/')
  if (signedIn) {
    setTokens('access', 'refresh')
    useSessionStore().user = { id: 'u', email: 'u@x', username: 'u', is_active: true, created_at: '' }
  }
  const store = useDockPlayerStore()
  const list = ['a', 'b', 'c'].map((id) => sampleRecord(id, { bpm: 120, key: 'Am' }))
  list.forEach((s) => store.registerPlayer(s.id, handle()))
  store.setSampleList(list)
  wrapper = mount(DockPlayer, { attachTo: document.body, global: { plugins: [pinia, router] } })
  return { store, list, wrapper }
}

const press = (key: string, target: EventTarget = window) => {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })
  target.dispatchEvent(event)
  return event
}

beforeEach(() => {
  vi.useFakeTimers()
  freshFakeApi()
  localStorage.clear()
  toggles = 0
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  clearTokens()
  document.body.innerHTML = ''
  vi.useRealTimers()
})

describe('dock player bar', () => {
  it('is hidden without a current sample and shows its details with one', async () => {
    const { store, list, wrapper } = await setup()
    expect(wrapper.find('[data-slot="dock-player"]').exists()).toBe(false)
    await store.switchToSample(list[0])
    await nextTick()
    expect(wrapper.find('[data-slot="dock-player"]').text()).toContain('Sample a')
    expect(wrapper.text()).toContain('· 120 bpm')
    expect(wrapper.text()).toContain('· Am')
  })

  it('two Space presses 50 ms apart toggle once; 100 ms apart twice', async () => {
    const { store, list } = await setup()
    await store.switchToSample(list[0])
    expect(press(' ').defaultPrevented).toBe(true)
    vi.advanceTimersByTime(50)
    press(' ')
    expect(toggles).toBe(1)
    vi.advanceTimersByTime(100)
    press(' ')
    expect(toggles).toBe(2)
  })

  it.each([
    ['a text field', () => document.body.appendChild(document.createElement('input'))],
    ['a focused row', () => {
      const row = document.body.appendChild(document.createElement('div'))
      row.setAttribute('data-asset-item', 'a')
      row.tabIndex = 0
      return row
    }],
    ['a slider', () => {
      const thumb = document.body.appendChild(document.createElement('span'))
      thumb.setAttribute('role', 'slider')
      thumb.tabIndex = 0
      return thumb
    }],
    // A button takes Space for itself; arrows still move over the list.
    ['a button', () => document.body.appendChild(document.createElement('button')), [' ']],
  ])('keys from %s are left to it', async (_, make, leftToIt = [' ', 'ArrowLeft', 'ArrowRight']) => {
    const { store, list } = await setup()
    await store.switchToSample(list[1])
    const element = make()
    element.focus()
    for (const key of [' ', 'ArrowLeft', 'ArrowRight']) {
      expect(press(key, element).defaultPrevented).toBe(!leftToIt.includes(key))
    }
    await nextTick()
    expect([toggles, store.currentSample?.id]).toEqual([0, 'b'])
  })

  it('arrows move over the list without playing', async () => {
    const { store, list } = await setup()
    await store.switchToSample(list[0])
    press('ArrowLeft')
    await nextTick()
    expect(store.currentSample?.id).toBe('a')
    press('ArrowRight')
    await nextTick()
    expect([store.currentSample?.id, toggles]).toEqual(['b', 0])
  })

  it('the heart changes at once and one request goes out', async () => {
    const { store, wrapper } = await setup()
    const s = sampleRecord('s1', { is_favorite: true })
    useSampleStore().samples = [s]
    useSessionStore().favorites = [sampleRecord('s1', { is_favorite: true })]
    await store.switchToSample(s)
    await nextTick()
    const heart = wrapper.find('[data-slot="dock-favourite"]')
    await heart.trigger('click')
    expect(heart.find('svg').classes()).not.toContain('fill-red-500')
    expect(fakeApi.current.calls.map((c) => c.method)).toEqual(['DELETE'])
    await fakeApi.current.last().ok(undefined, 204)
    await nextTick()
    expect(heart.find('svg').classes()).not.toContain('fill-red-500')
    expect(useSessionStore().favorites[0].is_favorite).toBe(false)
  })

  it('a failed favourite request shows the real state again', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { store, wrapper } = await setup()
    const s = sampleRecord('s1', { is_favorite: false })
    useSampleStore().samples = [s]
    await store.switchToSample(s)
    await nextTick()
    const heart = wrapper.find('[data-slot="dock-favourite"]')
    await heart.trigger('click')
    expect(heart.find('svg').classes()).toContain('fill-red-500')
    await fakeApi.current.last().fail(500)
    await nextTick()
    expect(heart.find('svg').classes()).not.toContain('fill-red-500')
  })

  it('signed out, the heart leads to sign-in and sends nothing', async () => {
    const { store, list, wrapper } = await setup({ signedIn: false })
    await store.switchToSample(list[0])
    await nextTick()
    await wrapper.find('[data-slot="dock-favourite"]').trigger('click')
    await vi.runAllTimersAsync()
    expect(router.currentRoute.value.name).toBe('Auth')
    expect(fakeApi.current.calls).toHaveLength(0)
  })

  it('a duration of 0 gives a seek range of 100; a known one its length', async () => {
    const { store, list, wrapper } = await setup()
    await store.switchToSample(list[0])
    await nextTick()
    const thumb = () => wrapper.find('[data-slot="dock-seek"] [role="slider"]')
    expect(thumb().attributes('aria-valuemax')).toBe('100')
    store.duration = 2.5
    store.currentTime = 65
    await nextTick()
    expect(thumb().attributes('aria-valuemax')).toBe('2.5')
    expect(wrapper.find('[data-slot="dock-time"]').text()).toBe('1:05')
  })
})
