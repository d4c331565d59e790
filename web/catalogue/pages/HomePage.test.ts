import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import { freshFakeApi } from '@/test-support/fakeApi'
import HomePage from './HomePage.vue'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

let api: ReturnType<typeof freshFakeApi>
let page: VueWrapper | null = null
beforeEach(() => {
  api = freshFakeApi()
  setActivePinia(createPinia())
})
afterEach(() => page?.unmount())

describe('HomePage', () => {
  it('asks for the latest packs at once, without waiting for the tags', async () => {
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:any(.*)*', component: { template: '<div/>' } }] })
    page = mount(HomePage, { global: { plugins: [router] } })
    await flushPromises()
    expect(api.open('/api/v1/tags')).toHaveLength(1)
    const [latest] = api.open('/api/v1/sample-packs')
    expect(latest.init.params).toEqual({ query: { page: 1, limit: 5 } })

    await latest.ok({ items: [{ id: 'p1', title: 'Первый' }], total: 1, page: 1, limit: 5 })
    await flushPromises()
    expect(page.findAll('[data-slot="pack-card"]').map((card) => card.text())).toEqual(['Первый'])
  })
})
