import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { fakeApi, freshFakeApi } from '@/test-support/fakeApi'
import MyPacksPage from './MyPacksPage.vue'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

const mounted: VueWrapper[] = []
let router: Router

async function show() {
  router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/me/packs', component: MyPacksPage },
      { path: '/:any(.*)*', component: { template: '<div/>' } },
    ],
  })
  await router.push('/me/packs')
  const page = mount(MyPacksPage, { global: { plugins: [createPinia(), router] } })
  mounted.push(page)
  await flushPromises()
  return page
}

beforeEach(() => freshFakeApi())
afterEach(() => mounted.splice(0).forEach((page) => page.unmount()))

describe('my packs page', () => {
  it('hides the count while loading, then shows cards with their state as text', async () => {
    const page = await show()
    expect(page.find('[data-slot="pack-count"]').exists()).toBe(false)
    await fakeApi.current.last().ok({
      items: [
        { id: 'p1', title: '<b>Bold</b>', moderation_status: 'draft' },
        { id: 'p2', title: 'Done', moderation_status: 'approved' },
        { id: 'p3', title: 'Old' },
      ],
      total: 3,
    })
    await flushPromises()
    expect(page.find('[data-slot="pack-count"]').text()).toBe('3 пака')
    const cards = page.findAll('[data-slot="my-pack"]')
    expect(cards.map((c) => c.find('[data-slot="pack-status"]').text())).toEqual(['Черновик', 'Одобрен', 'Черновик'])
    expect(cards[0].text()).toContain('<b>Bold</b>')
    expect(cards[0].find('b').exists()).toBe(false)
    expect(cards.map((c) => c.find('[data-slot="resume-upload"]').exists())).toEqual([true, false, false])
  })

  it('opens the wizard, not the pack, from "Продолжить загрузку"; the card opens the pack', async () => {
    const page = await show()
    await fakeApi.current.last().ok({ items: [{ id: 'p1', title: 'A', moderation_status: 'draft' }], total: 1 })
    await flushPromises()
    await page.find('[data-slot="resume-upload"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/me/packs/upload?packId=p1')
    await router.push('/me/packs')
    await page.find('[data-slot="pack-card"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/me/packs/p1')
  })

  it('says "Нет паков" when a failed first load leaves the list empty', async () => {
    const page = await show()
    await fakeApi.current.last().fail(500)
    await flushPromises()
    expect(page.find('[data-slot="empty-title"]').text()).toBe('Нет паков')
    expect(page.find('[data-slot="pack-count"]').text()).toBe('0 паков')
  })
})
