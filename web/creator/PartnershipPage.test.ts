import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeApi, freshFakeApi, type PendingCall } from '@/test-support/fakeApi'
import PartnershipPage from './PartnershipPage.vue'
import { PARTNERSHIP_PATH } from './partnership'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

const SLOT_PATH = `${PARTNERSHIP_PATH}/logo/upload-url`
const SLOT = { upload_url: 'http://store.test/upload/1', object_key: 'logos/u-partner/new' }
const logo = () => new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], 'logo.png', { type: 'image/png' })

const mounted: VueWrapper[] = []
let put: ReturnType<typeof vi.fn>

async function show(answer: (call: PendingCall) => Promise<void>) {
  const page = mount(PartnershipPage)
  mounted.push(page)
  expect(page.find('[data-slot="partnership-loading"]').text()).toBe('Загрузка…')
  await answer(fakeApi.current.last())
  await flushPromises()
  return page
}

async function pickLogo(page: VueWrapper, file = logo()) {
  const input = page.find('input[type="file"]')
  Object.defineProperty(input.element, 'files', { value: [file], configurable: true })
  await input.trigger('change')
}

const saveButton = (page: VueWrapper) => page.findAll('button').find((b) => b.text().trim() === 'Сохранить')!
const answered = (path: string) => fakeApi.current.calls.filter((c) => c.path === path)

beforeEach(() => {
  freshFakeApi()
  put = vi.fn(async () => new Response(null, { status: 200 }))
  vi.stubGlobal('fetch', put)
})
afterEach(() => {
  mounted.splice(0).forEach((page) => page.unmount())
  vi.unstubAllGlobals()
})

describe('loading', () => {
  it.each([
    ['a text detail', (c: PendingCall) => c.fail(403, { detail: '<b>Нет доступа</b>' }), '<b>Нет доступа</b>'],
    ['a list detail', (c: PendingCall) => c.fail(422, { detail: [{ msg: 'a' }, { msg: 'b' }] }), 'a, b'],
    ['no detail', (c: PendingCall) => c.fail(500), 'Не удалось загрузить настройки'],
    ['no answer', (c: PendingCall) => c.drop(), 'Не удалось загрузить настройки'],
  ])('a failure with %s shows only the red card with its text', async (_, answer, text) => {
    const page = await show(answer)
    const card = page.find('[data-slot="load-error"]')
    expect(card.text()).toBe(text)
    expect(card.find('b').exists()).toBe(false)
    expect(page.find('[data-slot="partnership-loading"]').exists()).toBe(false)
    expect(page.find('input').exists()).toBe(false)
    expect(saveButton(page)).toBeUndefined()
  })

  it('fills the link from the reply, empty when the reply has none', async () => {
    let page = await show((c) => c.ok({ telegram_channel_url: '@chan', logo_path: null }))
    expect((page.find('#partner-channel').element as HTMLInputElement).value).toBe('@chan')
    expect(page.text()).toContain('@lirvat_bot')
    expect(page.find('#partner-channel').attributes('placeholder')).toBe('https://t.me/your_channel или @channel')
    page = await show((c) => c.ok({ logo_path: 'logos/u/a' }))
    expect((page.find('#partner-channel').element as HTMLInputElement).value).toBe('')
  })
})

describe('saving', () => {
  type Case = [string, { stored: string | null; typed: string; pick?: boolean; slot?: 'ok' | 'refused'; putStatus?: number }, object]
  it.each<Case>([
    ['a blank link as none, no logo stored', { stored: null, typed: '   ' }, { telegram_channel_url: null, logo_path: null }],
    ['the link trimmed, the stored logo again', { stored: 'logos/u/old', typed: ' @chan ' }, { telegram_channel_url: '@chan', logo_path: 'logos/u/old' }],
    ['a new logo after a 2xx PUT', { stored: 'logos/u/old', typed: '', pick: true, slot: 'ok', putStatus: 200 }, { telegram_channel_url: null, logo_path: SLOT.object_key }],
    ['the stored logo when the PUT is refused', { stored: 'logos/u/old', typed: '@c', pick: true, slot: 'ok', putStatus: 403 }, { telegram_channel_url: '@c', logo_path: 'logos/u/old' }],
    ['the stored logo when no slot comes', { stored: 'logos/u/old', typed: '@c', pick: true, slot: 'refused' }, { telegram_channel_url: '@c', logo_path: 'logos/u/old' }],
    ['none when no logo was stored and the PUT is refused', { stored: null, typed: '@c', pick: true, slot: 'ok', putStatus: 403 }, { telegram_channel_url: '@c', logo_path: null }],
  ])('sends %s', async (_, { stored, typed, pick, slot, putStatus }, body) => {
    put.mockResolvedValue(new Response(null, { status: putStatus ?? 200 }))
    const page = await show((c) => c.ok({ telegram_channel_url: null, logo_path: stored }))
    await page.find('#partner-channel').setValue(typed)
    if (pick) {
      await pickLogo(page)
      expect(page.find('[data-slot="logo-name"]').text()).toBe('logo.png')
    }
    await saveButton(page).trigger('click')
    expect(saveButton(page).attributes('disabled')).toBeDefined()
    if (pick) {
      const slotCall = fakeApi.current.last()
      expect(slotCall).toMatchObject({ method: 'POST', path: SLOT_PATH })
      await (slot === 'ok' ? slotCall.ok(SLOT) : slotCall.fail(500))
      await flushPromises()
    }
    if (slot === 'ok') {
      const [url, init] = put.mock.calls[0]
      expect([url, init.method, init.headers, init.body]).toEqual([SLOT.upload_url, 'PUT', { 'Content-Type': 'image/png' }, expect.any(File)])
    } else {
      expect(put).not.toHaveBeenCalled()
    }
    const patch = fakeApi.current.last()
    expect(patch).toMatchObject({ method: 'PATCH', path: PARTNERSHIP_PATH, init: { body } })
    // The logo is dropped whatever became of it.
    expect(page.find('[data-slot="logo-name"]').exists()).toBe(false)
    await patch.ok(body)
    await flushPromises()
    expect(saveButton(page).attributes('disabled')).toBeUndefined()
  })

  it('a reply replaces the stored settings: the next save sends its logo', async () => {
    const page = await show((c) => c.ok({ telegram_channel_url: null, logo_path: null }))
    await saveButton(page).trigger('click')
    await fakeApi.current.last().ok({ telegram_channel_url: null, logo_path: 'logos/u/from-reply' })
    await flushPromises()
    await saveButton(page).trigger('click')
    expect(fakeApi.current.last().init.body).toEqual({ telegram_channel_url: null, logo_path: 'logos/u/from-reply' })
  })

  it.each([
    ['refused', (c: PendingCall) => c.fail(400, { detail: 'Файл логотипа не найден' })],
    ['unanswered', (c: PendingCall) => c.drop()],
  ])('a save %s shows nothing, keeps the typed link and the stored logo, and frees the button', async (_, answer) => {
    const page = await show((c) => c.ok({ telegram_channel_url: '@old', logo_path: 'logos/u/old' }))
    await page.find('#partner-channel').setValue('@new')
    await saveButton(page).trigger('click')
    await answer(fakeApi.current.last())
    await flushPromises()
    expect(saveButton(page).attributes('disabled')).toBeUndefined()
    expect(page.text()).not.toContain('Файл логотипа не найден')
    expect((page.find('#partner-channel').element as HTMLInputElement).value).toBe('@new')
    await saveButton(page).trigger('click')
    expect(fakeApi.current.last().init.body).toEqual({ telegram_channel_url: '@new', logo_path: 'logos/u/old' })
    expect(answered(PARTNERSHIP_PATH).filter((c) => c.method === 'PATCH')).toHaveLength(2)
  })
})
