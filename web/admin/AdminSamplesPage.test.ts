import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { freshFakeApi } from '@/test-support/fakeApi'
import { sampleRecord } from '@/catalogue/fixtures'
import AssetTable from '@/catalogue/list/AssetTable.vue'
import type { SampleRecord, TagRecord } from '@/core/api/types'
import AdminSamplesPage from './AdminSamplesPage.vue'
import { useAdminToast } from './toast'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

const LIST = '/api/v1/samples'
const TAGS = '/api/v1/admin/tags'
const SAMPLE = '/api/v1/admin/samples/{sample_id}'

let api: ReturnType<typeof freshFakeApi>
let wrapper: VueWrapper | null = null
beforeEach(() => {
  vi.useFakeTimers()
  api = freshFakeApi()
  vi.stubGlobal('confirm', vi.fn(() => true))
  // The search field's vanishing animation draws nothing here.
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null)
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.runOnlyPendingTimers()
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

const listCalls = () => api.calls.filter((c) => c.method === 'GET' && c.path === LIST)
const queryOf = (n: number) => (listCalls()[n].init.params as { query: Record<string, unknown> }).query
const answerList = (n: number, items: SampleRecord[], total = items.length) =>
  listCalls()[n].ok({ items, total, page: 1, limit: 20, total_pages: 1 })
const calls = (method: string, path = SAMPLE) => api.calls.filter((c) => c.method === method && c.path === path)
const toasts = () => useAdminToast().toasts.value.map((t) => `${t.type}: ${t.message}`)
const table = () => wrapper!.getComponent(AssetTable)
const shownIds = () => (table().props('assets') as SampleRecord[]).map((s) => s.id)
const inDialog = <T extends Element>(selector: string) => document.querySelector<T>(`[role="dialog"] ${selector}`)

async function typeInto(input: HTMLInputElement, text: string) {
  input.value = text
  input.dispatchEvent(new Event('input'))
  await flushPromises()
}

async function mountPage(samples: SampleRecord[] = [sampleRecord('s1'), sampleRecord('s2'), sampleRecord('s3')], tags: TagRecord[] = []) {
  wrapper = mount(AdminSamplesPage, { attachTo: document.body, global: { stubs: { AssetTable: true } } })
  await api.calls.find((c) => c.path === TAGS)!.ok({ items: tags, total: tags.length, page: 1, limit: 100 })
  await answerList(0, samples)
  await flushPromises()
  return wrapper
}

describe('AdminSamplesPage list', () => {
  it('reloads 350 ms after the last key, at once on Enter, and only the newest reply fills the list', async () => {
    await mountPage()
    expect(queryOf(0)).toEqual({ page: 1, limit: 20 })
    expect(wrapper!.get('[data-testid="samples-subtitle"]').text()).toBe('3 сэмпла в библиотеке')
    // A transport that cannot cancel: the older reply still arrives.
    api.options.abortable = false
    const search = wrapper!.get<HTMLInputElement>('[data-testid="samples-search"] input').element

    await typeInto(search, 'ki')
    vi.advanceTimersByTime(349)
    expect(listCalls()).toHaveLength(1)
    vi.advanceTimersByTime(1)
    expect(listCalls()).toHaveLength(2)
    expect(queryOf(1)).toEqual({ page: 1, limit: 20, q: 'ki' })

    await typeInto(search, ' kick ')
    search.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }))
    await flushPromises()
    expect(listCalls()).toHaveLength(3)
    expect(queryOf(2)).toEqual({ page: 1, limit: 20, q: 'kick' })
    vi.advanceTimersByTime(350)
    expect(listCalls()).toHaveLength(3)

    await answerList(2, [sampleRecord('newest')])
    await answerList(1, [sampleRecord('older')])
    await flushPromises()
    expect(shownIds()).toEqual(['newest'])
    expect(wrapper!.get('[data-testid="samples-chips"]').text()).toContain('«kick»')

    // Clearing both filters reloads once, with neither.
    await wrapper!.get('[data-testid="samples-chips"] button').trigger('click')
    vi.advanceTimersByTime(350)
    expect(listCalls()).toHaveLength(4)
    expect(queryOf(3)).toEqual({ page: 1, limit: 20 })
    await answerList(3, [])
    await flushPromises()
    expect(wrapper!.get('[data-testid="samples-empty"]').text()).toContain('Сэмплы не найдены')
  })
})

describe('AdminSamplesPage bulk actions', () => {
  const select = async (...ids: string[]) => {
    for (const id of ids) (table().props('onSelect') as (id: string, on: boolean) => unknown)(id, true)
    await flushPromises()
  }

  it('deletes one at a time with 200 ms after each, counting only what was deleted', async () => {
    await mountPage()
    await select('s1', 's2', 's3')
    const bar = () => wrapper!.get('[data-testid="samples-bulk"]')
    expect(bar().text()).toContain('3 выбрано')
    const started = Date.now()
    await wrapper!.get('[data-testid="samples-bulk-delete"]').trigger('click')
    expect(confirm).toHaveBeenCalledWith('Удалить 3 сэмплов?')

    const answers = [(c: (typeof api.calls)[0]) => c.empty(204), (c: (typeof api.calls)[0]) => c.fail(403, { detail: 'нет' })]
    for (const [n, answer] of [...answers, answers[0]].entries()) {
      expect(calls('DELETE')).toHaveLength(n + 1)
      await answer(calls('DELETE')[n])
      await flushPromises()
      expect(bar().text()).toContain(`${n + 1}/3`)
      vi.advanceTimersByTime(199)
      await flushPromises()
      expect(calls('DELETE')).toHaveLength(n + 1)
      vi.advanceTimersByTime(1)
      await flushPromises()
    }
    expect(calls('DELETE').map((c) => (c.init.params as { path: { sample_id: string } }).path.sample_id)).toEqual(['s1', 's2', 's3'])
    expect(Date.now() - started).toBeGreaterThanOrEqual(600)
    expect(toasts().slice(-2)).toEqual(['ok: Удалено 2 сэмплов', 'err: Ошибок: 1'])
    expect(wrapper!.find('[data-testid="samples-bulk"]').exists()).toBe(false)
    expect(listCalls()).toHaveLength(2)
  })

  it('changes the type of every selected sample at once and counts the refusals', async () => {
    await mountPage()
    await select('s1', 's3')
    await wrapper!.get('[data-testid="samples-bulk-type"]').trigger('click')
    await flushPromises()
    expect(document.querySelector('[data-testid="sample-bulk-type-dialog"]')!.textContent).toContain('Изменить тип (2 сэмплов)')
    inDialog<HTMLButtonElement>('[data-testid="sample-bulk-type-apply"]')!.click()
    await flushPromises()
    const patches = calls('PATCH')
    expect(patches.map((c) => c.init.body)).toEqual([{ sample_type: 'loop' }, { sample_type: 'loop' }])
    await patches[1].fail(422, { detail: [{ msg: 'sample_type: one of loop, one_shot, preset' }] })
    expect(toasts().some((t) => t.includes('Обновлено'))).toBe(false)
    await patches[0].ok(sampleRecord('s1'))
    await flushPromises()
    expect(toasts().slice(-2)).toEqual(['ok: Обновлено 1 сэмплов', 'err: Ошибок: 1'])
    expect(document.querySelector('[data-testid="sample-bulk-type-dialog"]')).toBeNull()
    expect(listCalls()).toHaveLength(2)
  })
})

describe('AdminSamplesPage edit dialog', () => {
  const TRAP: TagRecord = { id: 1, name: 'Trap', category: 'genre' }

  it('keeps the dialog open on a refusal, and sends an emptied tempo and key as null', async () => {
    const sample = sampleRecord('s1', { bpm: 90, key: 'Am', tags: [TRAP] })
    await mountPage([sample], [TRAP])
    await (table().props('onEdit') as (s: SampleRecord) => unknown)(sample)
    await flushPromises()
    await typeInto(inDialog<HTMLInputElement>('#sample-bpm')!, '')
    await typeInto(inDialog<HTMLInputElement>('#sample-key')!, '  ')
    inDialog<HTMLButtonElement>('[data-tag="Trap"]')!.click()
    await flushPromises()
    expect(inDialog('[data-testid="sample-tags-selected"]')!.textContent).toBe('Selected: 0')
    inDialog<HTMLButtonElement>('[data-testid="sample-save"]')!.click()
    await flushPromises()
    const patch = calls('PATCH')[0]
    expect(patch.init.body).toEqual({ title: 'Sample s1', description: null, sample_type: 'loop', tag_ids: [], bpm: null, key: null })

    await patch.fail(422, { detail: [{ loc: ['body', 'bpm'], msg: 'bpm: a number of at least 0, or null' }] })
    await flushPromises()
    expect(toasts().at(-1)).toBe('err: bpm: a number of at least 0, or null')
    expect(inDialog('[data-testid="sample-save"]')).not.toBeNull()

    inDialog<HTMLButtonElement>('[data-testid="sample-save"]')!.click()
    await flushPromises()
    await calls('PATCH')[1].ok(sample)
    await flushPromises()
    expect(toasts().at(-1)).toBe('ok: Sample updated')
    expect(document.querySelector('[data-testid="sample-edit-dialog"]')).toBeNull()
    expect(listCalls()).toHaveLength(2)
  })

  it('offers a new tag only for a name no tag has in any case, and makes it once however often Enter is pressed', async () => {
    await mountPage([], [TRAP])
    await wrapper!.get('[data-testid="samples-new"]').trigger('click')
    await flushPromises()
    const field = inDialog<HTMLInputElement>('#sample-tag-text')!
    await typeInto(field, ' TRAP ')
    await flushPromises()
    expect(inDialog('[data-testid="sample-create-tag"]')).toBeNull()

    await typeInto(field, 'Dub ')
    await flushPromises()
    const button = inDialog<HTMLButtonElement>('[data-testid="sample-create-tag"]')!
    expect(button.textContent).toContain('Create tag «Dub»')
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }))
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }))
    await flushPromises()
    expect(button.disabled).toBe(true)
    button.click()
    await flushPromises()
    const posts = calls('POST', TAGS)
    expect(posts).toHaveLength(1)
    expect(posts[0].init.body).toEqual({ name: 'Dub', category: 'other' })

    await posts[0].ok({ id: 7, name: 'Dub', category: 'other' }, 201)
    await flushPromises()
    expect(toasts().at(-1)).toBe('ok: Tag created')
    expect(field.value).toBe('')
    expect(inDialog('[data-tag="Dub"]')!.getAttribute('aria-pressed')).toBe('true')
    expect(inDialog('[data-testid="sample-tags-selected"]')!.textContent).toBe('Selected: 1')
  })

  it('creates nothing when the audio file is refused by the storage', async () => {
    const put = vi.fn(async () => new Response(null, { status: 403 }))
    vi.stubGlobal('fetch', put)
    await mountPage([])
    await wrapper!.get('[data-testid="samples-new"]').trigger('click')
    await flushPromises()
    await typeInto(inDialog<HTMLInputElement>('#sample-title')!, 'Kick')
    inDialog<HTMLButtonElement>('[data-testid="sample-save"]')!.click()
    await flushPromises()
    expect(toasts().at(-1)).toBe('err: Select audio file')

    const picker = inDialog<HTMLInputElement>('[data-picker="files"]')!
    const file = new File([new Uint8Array(8)], 'kick.wav', { type: 'audio/wav' })
    Object.defineProperty(picker, 'files', { value: [file], configurable: true })
    picker.dispatchEvent(new Event('change'))
    await flushPromises()
    expect(inDialog('[data-testid="sample-file-zone"]')!.textContent).toContain('kick.wav')

    inDialog<HTMLButtonElement>('[data-testid="sample-save"]')!.click()
    await flushPromises()
    await calls('POST', '/api/v1/admin/samples/upload-url')[0].ok({ upload_url: 'http://store/put/1', object_key: 'samples/u/1' })
    await flushPromises()
    expect(put).toHaveBeenCalledWith('http://store/put/1', expect.objectContaining({ method: 'PUT', body: file }))
    expect(toasts().at(-1)).toBe('err: Error: S3 upload failed')
    expect(calls('POST', '/api/v1/admin/samples')).toHaveLength(0)
    expect(inDialog('[data-testid="sample-save"]')).not.toBeNull()
  })
})
