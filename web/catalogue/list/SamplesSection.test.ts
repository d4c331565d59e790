import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { clearTokens } from '@/core/api/tokens'
import type { SampleRecord } from '@/core/api/types'
import { fakeApi, freshFakeApi } from '@/test-support/fakeApi'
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
})
