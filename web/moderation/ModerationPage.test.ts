import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { fakeApi, freshFakeApi, type PendingCall } from '@/test-support/fakeApi'
import type { SamplePackRecord } from '@/core/api/types'
import ModerationPage from './ModerationPage.vue'
import { QUEUE_PATH, queueQuery, rejectBody } from './moderationQueue'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

const pack = (id: string, extra: Partial<SamplePackRecord> = {}) =>
  ({ id, title: `Пак ${id}`, description: null, cover_url: null, moderation_status: 'pending', ...extra }) as SamplePackRecord
const page1 = (...items: SamplePackRecord[]) => ({ items, page: 1, limit: 50, total: items.length, total_pages: 1 })

const mounted: VueWrapper[] = []

async function show(...items: SamplePackRecord[]) {
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:any(.*)*', component: { template: '<div/>' } }] })
  const page = mount(ModerationPage, { global: { plugins: [router], stubs: { teleport: true } } })
  mounted.push(page)
  await fakeApi.current.last().ok(page1(...items))
  await flushPromises()
  return page
}

const row = (page: VueWrapper, id: string) => page.find(`[data-pack="${id}"]`)
const buttonIn = (scope: Pick<VueWrapper, 'findAll'>, text: string) => scope.findAll('button').find((b) => b.text().trim() === text)!
const panel = (page: VueWrapper) => page.find('[data-slot="reject-panel"]')
const decisionButtons = (page: VueWrapper) =>
  page.findAll('button').filter((b) => ['Одобрить', 'Отклонить'].includes(b.text().trim()))
const titles = (page: VueWrapper) => page.findAll('[data-slot="pack-title"]').map((t) => t.text())
const open = (path?: string) => fakeApi.current.open(path)

beforeEach(() => freshFakeApi())
afterEach(() => mounted.splice(0).forEach((page) => page.unmount()))

describe('request bodies', () => {
  it.each([
    ['', { page: 1, limit: 50 }],
    ['  a ', { page: 1, limit: 50, q: '  a ' }],
    ['   ', { page: 1, limit: 50, q: '   ' }],
  ])('the query %j is sent as %j', (typed, query) => expect(queueQuery(typed)).toEqual(query))

  it.each([
    ['', {}],
    ['   ', { reason: '   ' }],
    [' Плохой звук ', { reason: ' Плохой звук ' }],
  ])('the reason %j is sent as %j', (typed, body) => expect(rejectBody(typed)).toEqual(body))
})

describe('the list', () => {
  it('loads on opening, on Enter and by "Обновить", never while typing', async () => {
    const page = await show()
    expect(fakeApi.current.calls[0].init.params?.query).toEqual({ page: 1, limit: 50 })
    expect(page.text()).toContain('Нет паков в очереди.')
    const search = page.find('input[placeholder="Поиск по названию…"]')
    await search.setValue(' tech')
    expect(open(QUEUE_PATH)).toHaveLength(0)
    await search.trigger('keydown', { key: 'Enter' })
    expect(open(QUEUE_PATH)[0].init.params?.query).toEqual({ page: 1, limit: 50, q: ' tech' })
    await buttonIn(page, 'Обновить').trigger('click')
    expect(open(QUEUE_PATH)).toHaveLength(2)
  })

  it('shows only the newest load: an older reply arriving late is dropped, and the spinner stays until the newest ends', async () => {
    const page = await show(pack('old'))
    await buttonIn(page, 'Обновить').trigger('click')
    await buttonIn(page, 'Обновить').trigger('click')
    const [older, newer] = open(QUEUE_PATH)
    await newer.ok(page1(pack('new')))
    await older.ok(page1(pack('stale')))
    await flushPromises()
    expect(titles(page)).toEqual(['Пак new'])

    await buttonIn(page, 'Обновить').trigger('click')
    await buttonIn(page, 'Обновить').trigger('click')
    const [first, second] = open(QUEUE_PATH)
    await first.ok(page1(pack('stale')))
    await flushPromises()
    expect(page.find('[data-slot="queue-loading"]').exists()).toBe(true)
    await second.drop()
    await flushPromises()
    expect(page.find('[data-slot="queue-loading"]').exists()).toBe(false)
    expect(titles(page)).toEqual(['Пак new'])
  })

  it("renders authors' titles and descriptions as text", async () => {
    const markup = '<img src=x onerror="window.hacked=1">'
    const page = await show(pack('p1', { title: markup, description: `<b>${markup}</b>` }), pack('p2'))
    expect(titles(page)[0]).toBe(markup)
    expect(row(page, 'p1').find('[data-slot="pack-description"]').text()).toBe(`<b>${markup}</b>`)
    expect(row(page, 'p1').find('b').exists()).toBe(false)
    expect(row(page, 'p1').findAll('img')).toHaveLength(0)
    expect(row(page, 'p2').find('[data-slot="pack-description"]').text()).toBe('—')
  })
})

describe('decisions', () => {
  it('one panel at a time; "Отмена" closes it and clears the reason', async () => {
    const page = await show(pack('p1'), pack('p2'))
    await buttonIn(row(page, 'p1'), 'Отклонить').trigger('click')
    expect(buttonIn(row(page, 'p1'), 'Отклонить').attributes('disabled')).toBeDefined()
    await panel(page).find('input').setValue('Шум')
    await buttonIn(row(page, 'p2'), 'Отклонить').trigger('click')
    await buttonIn(panel(page), 'Отклонить').trigger('click')
    expect(open()[0].path).toBe(`${QUEUE_PATH}/p1/reject`)
    expect(open()[0].init.body).toEqual({ reason: 'Шум' })
    await open()[0].fail(500)
    await flushPromises()

    await buttonIn(row(page, 'p2'), 'Отклонить').trigger('click')
    await panel(page).find('input').setValue('черновик')
    await buttonIn(panel(page), 'Отмена').trigger('click')
    expect(panel(page).exists()).toBe(false)
    await buttonIn(row(page, 'p2'), 'Отклонить').trigger('click')
    expect((panel(page).find('input').element as HTMLInputElement).value).toBe('')
  })

  it('disables every decision button while one runs; a spinner shows on its row only', async () => {
    const page = await show(pack('p1'), pack('p2'))
    await buttonIn(row(page, 'p2'), 'Одобрить').trigger('click')
    expect(open()[0]).toMatchObject({ method: 'POST', path: `${QUEUE_PATH}/p2/approve`, init: { body: {} } })
    expect(decisionButtons(page).every((b) => b.attributes('disabled') !== undefined)).toBe(true)
    expect(row(page, 'p2').find('.animate-spin').exists()).toBe(true)
    expect(row(page, 'p1').find('.animate-spin').exists()).toBe(false)
    await open()[0].ok({ id: 'p2' })
    await flushPromises()
    await open(QUEUE_PATH)[0].ok(page1(pack('p1')))
    await flushPromises()
    expect(titles(page)).toEqual(['Пак p1'])

    await buttonIn(row(page, 'p1'), 'Отклонить').trigger('click')
    await buttonIn(panel(page), 'Отклонить').trigger('click')
    expect(decisionButtons(page).every((b) => b.attributes('disabled') !== undefined)).toBe(true)
    await open()[0].ok({ id: 'p1' })
    await flushPromises()
    expect(panel(page).exists()).toBe(false)
    expect(open(QUEUE_PATH)).toHaveLength(1)
  })

  it.each([
    ['refused', (call: PendingCall) => call.fail(409, { detail: 'Пак не ожидает модерации' })],
    ['unanswered', (call: PendingCall) => call.drop()],
  ])('an approval or a rejection %s reloads nothing, frees the buttons, and the rejection has closed its panel', async (_, settle) => {
    const page = await show(pack('p1'))
    await buttonIn(row(page, 'p1'), 'Одобрить').trigger('click')
    await settle(open()[0])
    await flushPromises()
    expect(open()).toHaveLength(0)
    expect(decisionButtons(page).some((b) => b.attributes('disabled') !== undefined)).toBe(false)

    await buttonIn(row(page, 'p1'), 'Отклонить').trigger('click')
    await panel(page).find('input').setValue('нет')
    await buttonIn(panel(page), 'Отклонить').trigger('click')
    await settle(open()[0])
    await flushPromises()
    expect(open()).toHaveLength(0)
    expect(panel(page).exists()).toBe(false)
    expect(titles(page)).toEqual(['Пак p1'])
    await buttonIn(row(page, 'p1'), 'Отклонить').trigger('click')
    expect((panel(page).find('input').element as HTMLInputElement).value).toBe('')
  })
})
