import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { clearTokens } from '@/core/api/tokens'
import type { SampleRecord } from '@/core/api/types'
import { fakeApi, freshFakeApi } from '@/test-support/fakeApi'
import { FakeIntersectionObserver } from '@/test-support/fakeIntersectionObserver'
import { sampleRecord } from '../fixtures'
import SamplesSection from './SamplesSection.vue'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

const SEARCH = '/api/v1/samples'
let wrapper: VueWrapper | null = null
let router: Router

const tagged = (id: string) => sampleRecord(id, { tags: [{ id: 7, name: 'dark', category: 'mood' }] })

async function mountSection(path: string, props: Record<string, unknown> = {}) {
  const pinia = createPinia()
  setActivePinia(pinia)
  freshFakeApi()
  clearTokens()
  router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/:any(.*)*', component: { template: '<div/>' } },
      { path: '/auth', name: 'Auth', component: { template: '<div/>' } },
    ],
  })
  await router.push(path)
  wrapper = mount(SamplesSection, {
    props,
    attachTo: document.body,
    global: { plugins: [pinia, router], stubs: { LoadingAnimation: true } },
  })
  await flushPromises()
}

/** Answers the open sample searches with one page of these rows. */
async function answerSearch(items: SampleRecord[]) {
  for (const call of fakeApi.current.open(SEARCH)) await call.ok({ items, page: 1, limit: 20, total: items.length, total_pages: 1 })
  await flushPromises()
}

const searches = () => fakeApi.current.calls.filter((c) => c.path === SEARCH).map((c) => c.init.params?.query)

beforeEach(() => localStorage.clear())
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.unstubAllGlobals()
  document.body.innerHTML = ''
})

describe('SamplesSection', () => {
  it('reads the address and searches with only what it holds', async () => {
    await mountSection('/search?q=kick&bpm_max=120')
    expect(searches()).toEqual([{ q: 'kick', bpm_max: 120 }])
  })

  it('a row tag is added once and the address follows', async () => {
    await mountSection('/search?q=kick')
    await answerSearch([tagged('a')])
    await wrapper!.get('[data-slot="row-tag"]').trigger('click')
    await answerSearch([tagged('a')])
    expect(searches()[1]).toEqual({ q: 'kick', tags: [7] })
    expect(router.currentRoute.value.query).toEqual({ q: 'kick', tags: '7' })
    await wrapper!.get('[data-slot="row-tag"]').trigger('click')
    await flushPromises()
    expect(searches()).toHaveLength(2)
  })

  it('in a pack the address never changes', async () => {
    await mountSection('/sample-pack/p1?from=home', { packId: 'p1', useQuery: false })
    await answerSearch([sampleRecord('a')])
    expect(searches()).toEqual([{ pack_id: 'p1' }])
    expect(router.currentRoute.value.fullPath).toBe('/sample-pack/p1?from=home')
  })

  it.each([
    ['/search', [], 'Введите запрос'],
    ['/search?q=zzz', [], 'Ничего не найдено'],
  ])('%s with %j shows %s', async (path, items, text) => {
    await mountSection(path)
    await answerSearch(items)
    expect(wrapper!.get('[data-slot="empty-title"]').text()).toBe(text)
  })

  it('a signed-out download asks to sign in and starts nothing', async () => {
    await mountSection('/search?q=kick')
    await answerSearch([sampleRecord('a')])
    const before = fakeApi.current.calls.length
    await wrapper!.get('[data-slot="row-download"]').trigger('click')
    await flushPromises()
    expect(document.body.textContent).toContain('Необходимо войти в систему')
    expect(fakeApi.current.calls).toHaveLength(before)
  })

  it("an author's list reloaded while its end is in view asks for page 2 as soon as page 1 is back", async () => {
    FakeIntersectionObserver.inView = true
    vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver)
    const OWN = '/api/v1/me/samples'
    const settle = () => new Promise((resolve) => setTimeout(resolve, 50))
    const answerPage = async (page: number) => {
      const items = Array.from({ length: 50 }, (_, i) => sampleRecord(`s${page}-${i}`))
      for (const call of fakeApi.current.open(OWN)) {
        if (call.init.params?.query?.page === page) await call.ok({ items, page, limit: 50, total: 150, total_pages: 3 })
      }
      await settle()
    }
    const asked = () => fakeApi.current.calls.filter((c) => c.path === OWN).map((c) => c.init.params?.query?.page)
    await mountSection('/my-packs/p1', { packId: 'p1', useMeSamples: true, showFilters: false, useQuery: false })
    await answerPage(1)
    expect(asked()).toEqual([1, 2])
    // Reloaded while page 2 is on its way: nothing is asked until page 1 is back, then page 2 at once.
    await wrapper!.setProps({ refreshKey: 1 })
    await settle()
    expect(asked()).toEqual([1, 2, 1])
    await answerPage(1)
    expect(asked()).toEqual([1, 2, 1, 2])
  })
})
