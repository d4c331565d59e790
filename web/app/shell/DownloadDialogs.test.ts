import { beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import DownloadDialogs from './DownloadDialogs.vue'
import { useDownloadStore, useSampleStore } from './stores'

const bridge = vi.hoisted(() => ({ desktop: false, openUrl: vi.fn(async (_url: string) => {}) }))

vi.mock('@/core/bridge', async (original) => ({
  ...(await original<typeof import('@/core/bridge')>()),
  get isDesktopShell() {
    return bridge.desktop
  },
  openUrl: bridge.openUrl,
}))

const Empty = defineComponent({ render: () => null })

async function mountDialogs() {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', name: 'Home', component: Empty },
      { path: '/profile', name: 'Profile', component: Empty },
      { path: '/downloads', name: 'Downloads', component: Empty },
      { path: '/legal/:page', component: Empty },
    ],
  })
  await router.push('/')
  const wrapper = mount(DownloadDialogs, { global: { plugins: [router] }, attachTo: document.body })
  return { wrapper, router }
}

/** Dialog content is teleported to the body. */
const dialog = (id: string) => document.body.querySelector<HTMLElement>(`[data-testid="${id}"]`)
const button = (id: string, label: string) =>
  [...(dialog(id)?.querySelectorAll('button') ?? [])].find((b) => b.textContent?.trim() === label)

async function click(element: HTMLElement | undefined | null) {
  expect(element).toBeTruthy()
  element!.click()
  await flushPromises()
}

describe('download dialogs', () => {
  beforeEach(() => {
    setActivePinia(createPinia())
    document.body.innerHTML = ''
    bridge.desktop = false
    bridge.openUrl.mockReset()
    bridge.openUrl.mockResolvedValue(undefined)
  })

  it('following a disclaimer link closes it and drops the pending download', async () => {
    const samples = useSampleStore()
    const { router } = await mountDialogs()
    samples.pendingDownload = { sampleId: 's1' }
    samples.showDownloadDisclaimer = true
    await flushPromises()
    const links = [...dialog('disclaimer-dialog')!.querySelectorAll('a')]
    expect(links.map((a) => [a.textContent?.trim(), a.getAttribute('href')])).toEqual([
      ['Пользовательским соглашением', '/legal/terms'],
      ['Отказ от ответственности', '/legal/disclaimer'],
    ])
    await click(links[1])
    expect(samples.showDownloadDisclaimer).toBe(false)
    expect(samples.pendingDownload).toBeNull()
    expect(router.currentRoute.value.path).toBe('/legal/disclaimer')
  })

  it('"Понятно, скачать" accepts through the store', async () => {
    const samples = useSampleStore()
    const accept = vi.spyOn(samples, 'acceptDownloadDisclaimer').mockResolvedValue()
    await mountDialogs()
    samples.showDownloadDisclaimer = true
    await flushPromises()
    await click(button('disclaimer-dialog', 'Понятно, скачать'))
    expect(accept).toHaveBeenCalledOnce()
  })

  it.each([
    {
      name: 'telegram link opened, gate cleared',
      gate: { code: 'telegram_not_linked', link: 'https://t.me/bot?start=abc' },
      press: 'Привязать Telegram',
      opens: 'https://t.me/bot?start=abc',
      stays: false,
    },
    {
      name: 'relative link completed with the page origin',
      gate: { code: 'telegram_not_linked', link: '/profile?link=1' },
      press: 'Привязать Telegram',
      opens: `${window.location.origin}/profile?link=1`,
      stays: false,
    },
    {
      name: 'no link: the profile page in a new tab, dialog stays',
      gate: { code: 'telegram_not_linked' },
      press: 'Привязать Telegram',
      opens: `${window.location.origin}/profile`,
      stays: true,
    },
    {
      name: 'channel opened, dialog stays',
      gate: { code: 'subscription_required', channel_link: 'https://t.me/author' },
      press: 'Открыть канал',
      opens: 'https://t.me/author',
      stays: true,
    },
    { name: '"Понятно" closes', gate: { code: 'bot_not_channel_admin' }, press: 'Понятно', opens: null, stays: false },
    { name: '"Закрыть" closes', gate: { code: 'unknown' }, press: 'Закрыть', opens: null, stays: false },
  ])('$name', async ({ gate, press, opens, stays }) => {
    const samples = useSampleStore()
    await mountDialogs()
    samples.downloadGateError = gate
    await flushPromises()
    await click(button('gate-dialog', press))
    expect(bridge.openUrl.mock.calls.map(([url]) => url)).toEqual(opens ? [opens] : [])
    expect(samples.downloadGateError !== null).toBe(stays)
  })

  it('a refused open leaves the gate dialog as it was', async () => {
    bridge.openUrl.mockRejectedValue('refused')
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const samples = useSampleStore()
    await mountDialogs()
    samples.downloadGateError = { code: 'telegram_not_linked', link: 'https://t.me/bot' }
    await flushPromises()
    await click(button('gate-dialog', 'Привязать Telegram'))
    expect(samples.downloadGateError).toEqual({ code: 'telegram_not_linked', link: 'https://t.me/bot' })
    expect(dialog('gate-dialog')).not.toBeNull()
  })

  it('on the desktop, without a link, goes to the profile page inside the window', async () => {
    bridge.desktop = true
    const samples = useSampleStore()
    const { router } = await mountDialogs()
    samples.downloadGateError = { code: 'telegram_not_linked' }
    await flushPromises()
    await click(button('gate-dialog', 'Привязать Telegram'))
    expect(bridge.openUrl).not.toHaveBeenCalled()
    expect(router.currentRoute.value.path).toBe('/profile')
    expect(samples.downloadGateError).toBeNull()
  })

  it('"Скачать снова" retries through the store', async () => {
    const samples = useSampleStore()
    const retry = vi.spyOn(samples, 'retryDownloadAfterGate').mockResolvedValue()
    await mountDialogs()
    samples.downloadGateError = { code: 'subscription_required', channel_link: 'https://t.me/a' }
    await flushPromises()
    await click(button('gate-dialog', 'Скачать снова'))
    expect(retry).toHaveBeenCalledOnce()
  })

  it('"Ок" of the drag prompt downloads through the store', async () => {
    const samples = useSampleStore()
    const confirm = vi.spyOn(samples, 'downloadAndDrag').mockResolvedValue()
    await mountDialogs()
    samples.showDragRequiresDownloadDialog('s9')
    await flushPromises()
    expect(dialog('drag-dialog')?.textContent).toContain('Семпл не скачан')
    await click(button('drag-dialog', 'Ок'))
    expect(confirm).toHaveBeenCalledOnce()
  })

  it('says what was not queued, and leads to the Downloads page', async () => {
    const downloads = useDownloadStore()
    const { router } = await mountDialogs()
    downloads.notQueued = 'Сэмплы пака «Ночь» (1000)'
    await flushPromises()
    expect(dialog('queue-full-dialog')?.textContent).toContain('Список загрузок заполнен')
    expect(dialog('queue-full-what')?.textContent).toBe('Сэмплы пака «Ночь» (1000)')
    await click(button('queue-full-dialog', 'Открыть загрузки'))
    expect(router.currentRoute.value.path).toBe('/downloads')
    expect(downloads.notQueued).toBeNull()
  })
})
