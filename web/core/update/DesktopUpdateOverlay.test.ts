import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import type { DesktopIpc } from '@/core/bridge'
import DesktopUpdateOverlay from './DesktopUpdateOverlay.vue'

const offer = { rid: 3, currentVersion: '1.0.0', version: '1.1.0', date: null, body: 'Быстрее поиск' }

/** Installs a fake shell bridge answering each operation from its queue. */
function fakeIpc(answers: Record<string, unknown[]>) {
  const names: string[] = []
  const ipc: DesktopIpc = {
    invoke: async (name) => {
      names.push(name)
      const next = answers[name]?.shift()
      if (next instanceof Error) throw next.message
      return next ?? null
    },
  }
  ;(globalThis as { __DESKTOP_IPC__?: DesktopIpc }).__DESKTOP_IPC__ = ipc
  return names
}

async function mountOverlay() {
  const wrapper = mount(DesktopUpdateOverlay, {
    global: { stubs: { LoadingAnimation: true, transition: false } },
  })
  await flushPromises()
  return wrapper
}

const prompt = (w: Awaited<ReturnType<typeof mountOverlay>>) => w.find('[data-testid="update-prompt"]')
const clickUpdate = async (w: Awaited<ReturnType<typeof mountOverlay>>) => {
  await w.findAll('button').find((b) => b.text() === 'Обновить')!.trigger('click')
  await flushPromises()
}

afterEach(() => {
  delete (globalThis as { __DESKTOP_IPC__?: DesktopIpc }).__DESKTOP_IPC__
})

describe('DesktopUpdateOverlay', () => {
  it('shows nothing without an update', async () => {
    fakeIpc({ checkForUpdate: [null] })
    const w = await mountOverlay()
    expect(prompt(w).exists()).toBe(false)
    expect(w.find('[data-testid="update-installing"]').exists()).toBe(false)
  })

  it('offers the version with its notes, and "Позже" hides it', async () => {
    fakeIpc({ checkForUpdate: [offer] })
    const w = await mountOverlay()
    expect(prompt(w).text()).toContain('Доступна новая версия 1.1.0')
    expect(prompt(w).find('b').text()).toBe('1.1.0')
    expect(prompt(w).text()).toContain('Быстрее поиск')
    await w.findAll('button').find((b) => b.text() === 'Позже')!.trigger('click')
    expect(prompt(w).exists()).toBe(false)
  })

  it('shows the prompt again when the release is withdrawn before installing', async () => {
    const names = fakeIpc({ checkForUpdate: [offer, null] })
    const w = await mountOverlay()
    await clickUpdate(w)
    expect(prompt(w).exists()).toBe(true)
    expect(w.find('[data-testid="update-installing"]').exists()).toBe(false)
    expect(names).toEqual(['checkForUpdate', 'checkForUpdate'])
  })

  it('shows the installer error in the prompt', async () => {
    fakeIpc({ checkForUpdate: [offer, offer], downloadAndInstallUpdate: [new Error('signature mismatch')] })
    const w = await mountOverlay()
    await clickUpdate(w)
    expect(prompt(w).find('.text-red-400').text()).toBe('signature mismatch')
  })

  it('covers the window while installing and restarts after success', async () => {
    let finishInstall!: () => void
    const installed = new Promise<null>((resolve) => (finishInstall = () => resolve(null)))
    const names = fakeIpc({ checkForUpdate: [offer, offer], downloadAndInstallUpdate: [installed] })
    const w = await mountOverlay()
    await clickUpdate(w)
    expect(w.find('[data-testid="update-installing"]').text()).toBe('Устанавливаем обновление…')
    expect(prompt(w).exists()).toBe(false)
    finishInstall()
    await flushPromises()
    expect(names).toEqual(['checkForUpdate', 'checkForUpdate', 'downloadAndInstallUpdate', 'restartApp'])
  })
})
