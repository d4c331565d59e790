import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { freshFakeApi } from '@/test-support/fakeApi'
import AdminTagsPage from './AdminTagsPage.vue'
import type { TagStatisticsRow } from './tags/tagTable'
import { useAdminToast } from './toast'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

const LIST = '/api/v1/admin/tags/statistics'
const tag = (id: number, name = `t${id}`): TagStatisticsRow => ({
  id,
  name,
  category: 'genre',
  approved_sample_count: id,
  total_sample_count: id + 1,
})

let api: ReturnType<typeof freshFakeApi>
beforeEach(() => {
  vi.useFakeTimers()
  api = freshFakeApi()
})
afterEach(() => {
  vi.runOnlyPendingTimers()
  vi.useRealTimers()
  document.body.innerHTML = ''
})

const listCalls = () => api.calls.filter((c) => c.path === LIST)
const queryOf = (n: number) => (listCalls()[n].init.params as { query: Record<string, unknown> }).query
const answer = (n: number, items: TagStatisticsRow[], total = items.length) =>
  listCalls()[n].ok({ items, total, page: 1, limit: 50 })
const names = (wrapper: ReturnType<typeof mount>) => wrapper.findAll('[data-tag]').map((r) => r.attributes('data-tag'))

async function mountPage(items = [tag(1), tag(2)], total = items.length) {
  const wrapper = mount(AdminTagsPage, { attachTo: document.body })
  await answer(0, items, total)
  await flushPromises()
  return wrapper
}

describe('AdminTagsPage', () => {
  it('typing on page 3 loads page 1 at once, then once more 350 ms after the last key', async () => {
    const wrapper = await mountPage([tag(1)], 120)
    const next = wrapper.findAll('[data-testid="tags-pager"] button')[1]
    await next.trigger('click')
    await answer(1, [tag(2)], 120)
    await next.trigger('click')
    await answer(2, [tag(3)], 120)
    await flushPromises()
    expect(wrapper.get('[data-testid="tags-pager"]').text()).toContain('101–120 из 120')
    expect(queryOf(2)).toMatchObject({ page: 3 })

    await wrapper.get('input').setValue('h')
    await flushPromises()
    expect(queryOf(3)).toMatchObject({ page: 1, q: 'h' })
    await wrapper.get('input').setValue('ho')
    vi.advanceTimersByTime(349)
    await flushPromises()
    expect(listCalls()).toHaveLength(4)
    vi.advanceTimersByTime(1)
    await flushPromises()
    expect(listCalls()).toHaveLength(5)
    expect(queryOf(4)).toMatchObject({ page: 1, q: 'ho', sort: 'approved_desc' })

    // Out of order: the older reply comes last and is dropped.
    await answer(4, [tag(9, 'newest')])
    await answer(3, [tag(8, 'older')])
    await flushPromises()
    expect(names(wrapper)).toEqual(['newest'])
  })

  it('turns the unused filter on and off, and toggles the public sort', async () => {
    const wrapper = await mountPage()
    await wrapper.get('[data-testid="tags-unused"]').trigger('click')
    await wrapper.get('[data-testid="sort-public"]').trigger('click')
    vi.advanceTimersByTime(350)
    await flushPromises()
    expect(queryOf(1)).toMatchObject({ max_approved: 0, sort: 'approved_asc' })
    await wrapper.get('[data-testid="tags-unused"]').trigger('click')
    vi.advanceTimersByTime(350)
    await flushPromises()
    expect(queryOf(2)).not.toHaveProperty('max_approved', 0)
  })

  it('deletes a row in place with the total one less; the last row leaves "Теги не найдены"', async () => {
    const wrapper = await mountPage([tag(1)], 1)
    vi.stubGlobal('confirm', vi.fn(() => true))
    await wrapper.get('[data-testid="tag-delete"]').trigger('click')
    expect(confirm).toHaveBeenCalledWith('Удалить тег «t1»?')
    await api.open().find((c) => c.method === 'DELETE')!.empty(204)
    await flushPromises()
    expect(names(wrapper)).toEqual([])
    expect(wrapper.get('[data-testid="tags-empty"]').text()).toBe('Теги не найдены')
    expect(wrapper.get('[data-testid="tags-subtitle"]').text()).toBe('0 тегов')
    expect(useAdminToast().toasts.value.at(-1)).toMatchObject({ message: 'Тег удалён', type: 'ok' })
    expect(listCalls()).toHaveLength(1)
  })

  it.each([
    ['one of the five', 'mood', 'Настроение'],
    ['one beyond the five', 'vocals', 'vocals'],
  ])('editing a tag of %s keeps its category', async (_, category, shown) => {
    const wrapper = await mountPage([{ ...tag(1), category } as TagStatisticsRow])
    await wrapper.get('[data-testid="tag-edit"]').trigger('click')
    await flushPromises()
    expect(document.querySelector('[data-testid="tag-dialog"] [data-testid="tag-category"]')!.textContent).toBe(shown)
    document.querySelector<HTMLInputElement>('[data-testid="tag-dialog"] input')!.dispatchEvent(
      new KeyboardEvent('keydown', { key: 'Enter' }),
    )
    await flushPromises()
    expect(api.calls.find((c) => c.method === 'PATCH')!.init.body).toEqual({ name: 't1', category })
  })

  it('renames in place, and Enter while a save runs sends nothing more', async () => {
    const wrapper = await mountPage()
    await wrapper.findAll('[data-testid="tag-edit"]')[0].trigger('click')
    await flushPromises()
    const name = document.querySelector<HTMLInputElement>('[data-testid="tag-dialog"] input')!
    name.value = '  lo-fi  '
    name.dispatchEvent(new Event('input'))
    await flushPromises()
    name.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }))
    name.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }))
    await flushPromises()
    const patches = api.calls.filter((c) => c.method === 'PATCH')
    expect(patches).toHaveLength(1)
    expect(patches[0].init).toMatchObject({ params: { path: { tag_id: 1 } }, body: { name: 'lo-fi', category: 'genre' } })
    await patches[0].ok(tag(1, 'lo-fi'))
    await flushPromises()
    expect(names(wrapper)).toEqual(['lo-fi', 't2'])
    expect(listCalls()).toHaveLength(1)
  })
})
