import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { freshFakeApi } from '@/test-support/fakeApi'
import AdminTelegramStatsPage from './AdminTelegramStatsPage.vue'
import { useAdminToast } from './toast'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

const BASE = '/api/v1/admin/telegram-daily-stats'
const STORED = { chat_id: '@lirvat_stats', topic_id: null, enabled: true, send_time: '09:00' }

let api: ReturnType<typeof freshFakeApi>
beforeEach(() => {
  api = freshFakeApi()
})

const toasts = () => useAdminToast().toasts.value.map((t) => t.message)

async function mountPage(answer: (call: ReturnType<typeof api.last>) => Promise<void>) {
  const wrapper = mount(AdminTelegramStatsPage)
  await answer(api.last())
  await flushPromises()
  return wrapper
}

describe('AdminTelegramStatsPage', () => {
  it.each([
    ['a 404 is the defaults, quietly', (c: ReturnType<typeof api.last>) => c.fail(404, { detail: 'Not found' }), []],
    ['another failure toasts its detail', (c: ReturnType<typeof api.last>) => c.fail(500, { detail: 'boom' }), ['boom']],
    ['no answer toasts the fallback', (c: ReturnType<typeof api.last>) => c.drop(), ['Ошибка загрузки']],
  ])('%s', async (_, answer, expected) => {
    const before = toasts().length
    const wrapper = await mountPage(answer)
    expect(toasts().slice(before)).toEqual(expected)
    expect((wrapper.find('[data-testid="tg-chat"]').element as HTMLInputElement).value).toBe('')
    expect((wrapper.find('[data-testid="tg-time"]').element as HTMLInputElement).value).toBe('09:00')
    expect(wrapper.find('[data-testid="tg-test"]').attributes('disabled')).toBeDefined()
  })

  it('shows no check result for a chat changed while the check was out', async () => {
    const wrapper = await mountPage((c) => c.ok(STORED))
    await wrapper.find('[data-testid="tg-check"]').trigger('click')
    const check = api.last()
    expect(check.init.params?.query).toEqual({ chat_id: '@lirvat_stats' })
    await wrapper.find('[data-testid="tg-chat"]').setValue('@other_chat')
    await check.ok({ ok: true })
    await flushPromises()
    expect(wrapper.find('[data-testid="tg-check-result"]').exists()).toBe(false)
  })

  it.each([
    [{ ok: false }, 'Не удалось отправить'],
    [{ ok: false, error: 'Chat not found' }, 'Chat not found'],
    [{ ok: true }, 'Тестовое сообщение отправлено'],
  ])('a test reply %j toasts %j', async (reply, message) => {
    const wrapper = await mountPage((c) => c.ok(STORED))
    await wrapper.find('[data-testid="tg-test"]').trigger('click')
    expect(api.last().path).toBe(`${BASE}/test`)
    expect(api.last().init.params?.query).toEqual({ with_stats: false })
    await api.last().ok(reply)
    await flushPromises()
    expect(toasts().at(-1)).toBe(message)
  })
})
