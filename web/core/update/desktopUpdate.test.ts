import { afterEach, describe, expect, it, vi } from 'vitest'
import { createDesktopUpdate, updateOpsOver, type UpdateInfo } from './desktopUpdate'

const release = (version = '1.4.0', body: string | null = 'Исправления'): UpdateInfo => ({
  rid: 7,
  currentVersion: '1.3.0',
  version,
  date: '2024-05-01T00:00:00Z',
  body,
})

/** A stand-in for the shell's bridge: answers by operation name and records the calls. */
function fakeBridge(answers: Record<string, Array<() => unknown>>) {
  const calls: Array<{ name: string; args: Record<string, unknown> }> = []
  const invoke = vi.fn(async (name: string, args: Record<string, unknown> = {}) => {
    calls.push({ name, args })
    const next = answers[name]?.shift()
    if (!next) throw new Error(`unexpected ${name}`)
    return next()
  })
  return { invoke, calls, names: () => calls.map((c) => c.name) }
}

afterEach(() => vi.restoreAllMocks())

describe('desktop update', () => {
  it.each([
    { body: 'Исправления', notes: 'Исправления' },
    { body: null, notes: '' },
  ])('offers the release with notes "$notes"', async ({ body, notes }) => {
    const bridge = fakeBridge({ checkForUpdate: [() => release('2.0.0', body)] })
    const update = createDesktopUpdate(updateOpsOver(bridge.invoke))
    await update.check()
    expect(update.state).toMatchObject({ shown: true, version: '2.0.0', notes, installing: false, error: '' })
    expect(bridge.calls[0].args).toEqual({})
  })

  it('logs a failed check and shows nothing', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const bridge = fakeBridge({ checkForUpdate: [() => Promise.reject('network down')] })
    const update = createDesktopUpdate(updateOpsOver(bridge.invoke))
    await update.check()
    expect(update.state.shown).toBe(false)
    expect(warn).toHaveBeenCalledWith('[updater]', 'check failed:', 'network down')
  })

  it.each([
    { name: 'signature', failing: 'downloadAndInstallUpdate', error: () => Promise.reject('signature verification failed') },
    { name: 'restart', failing: 'restartApp', error: () => Promise.reject(new Error('restart refused')) },
  ])('a $name failure shows its text and allows another try', async ({ failing, error }) => {
    const answers: Record<string, Array<() => unknown>> = {
      checkForUpdate: [() => release(), () => ({ ...release(), rid: 9 })],
      downloadAndInstallUpdate: [() => null],
      restartApp: [() => null],
    }
    answers[failing] = [error]
    const bridge = fakeBridge(answers)
    const update = createDesktopUpdate(updateOpsOver(bridge.invoke))
    await update.check()
    const running = update.install()
    expect(update.state.installing).toBe(true)
    await running
    expect(update.state).toMatchObject({ shown: true, installing: false })
    expect(update.state.error).toBe(failing === 'restartApp' ? 'restart refused' : 'signature verification failed')
  })

  it('installs the freshly checked release and restarts', async () => {
    const bridge = fakeBridge({
      checkForUpdate: [() => release(), () => ({ ...release(), rid: 9 })],
      downloadAndInstallUpdate: [() => null],
      restartApp: [() => null],
    })
    const update = createDesktopUpdate(updateOpsOver(bridge.invoke))
    await update.check()
    await update.install()
    expect(bridge.names()).toEqual(['checkForUpdate', 'checkForUpdate', 'downloadAndInstallUpdate', 'restartApp'])
    expect(bridge.calls[2].args.rid).toBe(9)
    expect(bridge.calls[2].args.onEvent).toBeDefined()
    expect(update.state.error).toBe('')
  })

  it('clears an earlier error when trying again', async () => {
    const bridge = fakeBridge({
      checkForUpdate: [() => release(), () => Promise.reject('offline'), () => release()],
      downloadAndInstallUpdate: [() => null],
      restartApp: [() => null],
    })
    const update = createDesktopUpdate(updateOpsOver(bridge.invoke))
    await update.check()
    await update.install()
    expect(update.state.error).toBe('offline')
    const again = update.install()
    expect(update.state.error).toBe('')
    await again
    expect(bridge.names().at(-1)).toBe('restartApp')
  })
})
