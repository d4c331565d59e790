import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { fakeApi, freshFakeApi } from '@/test-support/fakeApi'
import MyPackUploadPage from './MyPackUploadPage.vue'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())
vi.mock('@/creator/prepare', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/creator/prepare')>()),
  filterAudioFiles: vi.fn(async (files: File[]) => files),
  reencodeWavTo44100: vi.fn(async (file: File) => file),
}))

const mounted: VueWrapper[] = []

async function show(path = '/me/packs/upload') {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/me/packs/upload', component: MyPackUploadPage },
      { path: '/:any(.*)*', component: { template: '<div/>' } },
    ],
  })
  await router.push(path)
  const page = mount(MyPackUploadPage, { global: { plugins: [createPinia(), router], stubs: { AssetTable: true } } })
  mounted.push(page)
  await flushPromises()
  return page
}

const button = (page: VueWrapper, text: string) => page.findAll('button').find((b) => b.text().trim() === text)!

beforeEach(() => freshFakeApi())
afterEach(() => mounted.splice(0).forEach((page) => page.unmount()))

describe('step 1', () => {
  it.each([
    ['Создать пак', '#pack-title'],
    ['Перевести с LLM', '#pack-description'],
  ])('"%s" stays disabled for a field of blanks only', async (label, field) => {
    const page = await show()
    await page.find(field).setValue('   ')
    expect(button(page, label).attributes('disabled')).toBeDefined()
    await page.find(field).setValue(' x ')
    expect(button(page, label).attributes('disabled')).toBeUndefined()
  })

  it('shows a refused channel check as text, never as markup', async () => {
    const page = await show()
    const check = page.find('button[aria-label="Проверить канал"]')
    expect(check.attributes('disabled')).toBeDefined()
    await page.find('#pack-channel').setValue('@chan')
    await check.trigger('click')
    expect(check.attributes('disabled')).toBeDefined()
    await fakeApi.current.last().fail(422, { detail: '<img src=x onerror="alert(1)">' })
    await flushPromises()
    const line = page.find('[data-slot="channel-check"]')
    expect(line.text()).toBe('<img src=x onerror="alert(1)">')
    expect(line.find('img').exists()).toBe(false)
  })
})

describe('resumed at step 2', () => {
  it('offers "Перейти к тегам" at once; "Назад" is disabled during a run and "Загрузить" gone after it starts', async () => {
    const page = await show('/me/packs/upload?packId=p1')
    await fakeApi.current.last().ok({ items: [], total: 0 })
    await flushPromises()
    expect(button(page, 'Перейти к тегам').exists()).toBe(true)

    const zone = page.findComponent({ name: 'FileDropZone' })
    zone.vm.$emit('files', [new File(['x'], 'kick.wav', { type: 'audio/wav' })], 'files')
    await flushPromises()
    expect(page.find('[data-slot="upload-summary"]').text()).toMatch(/^1 файл\s*0%$/)
    await button(page, 'Загрузить').trigger('click')
    await flushPromises()
    expect(button(page, 'Назад').attributes('disabled')).toBeDefined()
    expect(button(page, 'Загрузить')).toBeUndefined()
    expect(page.find('[data-slot="upload-summary"]').text()).toContain('1 файл — 0 загружено')
  })
})

describe('resumed at step 3', () => {
  async function onStep3() {
    const page = await show('/me/packs/upload?packId=p1')
    await fakeApi.current.last().ok({ items: [], total: 1 })
    await fakeApi.current.last().ok({ items: [], total: 0 })
    await flushPromises()
    return page
  }

  it('"Редактировать" is a plain link and the slider hint reads "Баланс" at the start', async () => {
    const page = await onStep3()
    const edit = page.findAll('a').find((a) => a.text() === 'Редактировать')!
    expect(edit.attributes('href')).toBe('/me/packs/p1')
    expect(page.find('[data-slot="threshold-hint"]').text()).toBe('Баланс')
    expect(page.text()).toContain('Семплы ещё обрабатываются, нажмите «Обновить»')
  })

  it('"Отправить на модерацию" is disabled while submitting and enabled again after a refusal', async () => {
    const page = await onStep3()
    const submit = button(page, 'Отправить на модерацию')
    await submit.trigger('click')
    expect(submit.attributes('disabled')).toBeDefined()
    await fakeApi.current.last().fail(409, { detail: 'уже' })
    await flushPromises()
    expect(submit.attributes('disabled')).toBeUndefined()
  })
})
