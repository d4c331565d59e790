import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { Component } from 'vue'
import { settings } from '@/core/settings'
import CopyrightPage from './CopyrightPage.vue'
import DisclaimerPage from './DisclaimerPage.vue'
import { scrollToFragment } from './fragment'
import PrivacyPage from './PrivacyPage.vue'
import { siteName } from './site'
import TermsPage from './TermsPage.vue'

afterEach(() => {
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

async function open(page: Component, path: string) {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', name: 'Home', component: { render: () => null } },
      { path: '/legal/:page', component: page },
    ],
  })
  const scrolled: string[] = []
  vi.spyOn(HTMLElement.prototype, 'scrollIntoView').mockImplementation(function (this: HTMLElement, options) {
    scrolled.push(`${this.id} ${JSON.stringify(options)}`)
  })
  await router.push(path)
  const wrapper = mount(page, { global: { plugins: [router] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, router, scrolled }
}

describe('legal pages', () => {
  it.each([
    [PrivacyPage, 'Политика конфиденциальности и обработки персональных данных', 6],
    [TermsPage, 'Пользовательское соглашение', 5],
    [CopyrightPage, 'Политика в отношении авторских прав', 4],
    [DisclaimerPage, 'Отказ от ответственности (Disclaimer)', 5],
  ])('%#: title, edition, sections, the way home and the settings', async (page, title, sections) => {
    const { wrapper, router } = await open(page, '/legal/x')
    expect(wrapper.get('h1').text()).toBe(title)
    expect(wrapper.get('h1 + p').text()).toBe('Редакция от 18 марта 2026')
    expect(wrapper.findAll('h2').map((h) => h.text().split('.')[0])).toEqual(
      Array.from({ length: sections }, (_, i) => String(i + 1)),
    )
    expect(wrapper.findAll('strong').some((b) => /^\d\.\d\.$/.test(b.text()))).toBe(true)
    const text = wrapper.text()
    expect(text.includes(settings.supportEmail) || text.includes(siteName(settings.siteUrl))).toBe(true)
    await wrapper.get('[data-testid="legal-home"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.name).toBe('Home')
  })

  it.each([
    ['section 3', '#copyright-disputes', ['copyright-disputes {"behavior":"smooth","block":"start"}']],
    ['no fragment', '', []],
    ['an unknown id', '#nothing-here', []],
    ['a selector-like id', '#1.2', []],
    ['a broken escape', '#%E0', []],
  ])('the terms opened with %s scroll to %j', async (_, hash, scrolled) => {
    const { scrolled: seen, wrapper } = await open(TermsPage, `/legal/terms${hash}`)
    expect(seen).toEqual(scrolled)
    expect(wrapper.get('#copyright-disputes h2').text()).toBe('3. Интеллектуальная собственность и разрешение споров')
  })

  it('a fragment is matched by id as it stands, never as a selector', () => {
    document.body.innerHTML = '<p id="1.2"></p><p id="a"></p>'
    const spy = vi.spyOn(HTMLElement.prototype, 'scrollIntoView').mockImplementation(() => {})
    expect(scrollToFragment(document, '#1.2')).toBe(true)
    expect(scrollToFragment(document, '#a, #b')).toBe(false)
    expect(scrollToFragment(document, '#')).toBe(false)
    expect(spy).toHaveBeenCalledTimes(1)
  })
})
