import { afterEach, describe, expect, it, vi } from 'vitest'

type Bridge = typeof import('./bridge')

/** The module as loaded with or without an injected shell object. */
async function load(ipc?: { invoke: (...args: unknown[]) => Promise<unknown> }): Promise<Bridge> {
  vi.resetModules()
  if (ipc) vi.stubGlobal('__DESKTOP_IPC__', ipc)
  return import('./bridge')
}

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('isDesktopShell and invoke', () => {
  it('a browser has no shell and invoke rejects', async () => {
    const bridge = await load()
    expect(bridge.isDesktopShell).toBe(false)
    await expect(bridge.invoke('download_file', {})).rejects.toBeTruthy()
  })

  it('hands name, arguments and options to the shell and settles with its answer', async () => {
    const ipc = { invoke: vi.fn(async () => '/home/u/Downloads/pack/kick.wav') }
    const bridge = await load(ipc)
    const body = new Uint8Array([1, 2])
    expect(bridge.isDesktopShell).toBe(true)
    await expect(bridge.invoke('download_file', { url: 'u', filename: 'f' }, { body })).resolves.toBe(
      '/home/u/Downloads/pack/kick.wav',
    )
    await bridge.invoke('clear_temp_cache')
    expect(ipc.invoke.mock.calls).toEqual([
      ['download_file', { url: 'u', filename: 'f' }, { body }],
      ['clear_temp_cache', {}, undefined],
    ])
  })

  it('passes the error text of a failed command on', async () => {
    const bridge = await load({ invoke: () => Promise.reject('HTTP 404') })
    await expect(bridge.invoke('download_file', {})).rejects.toBe('HTTP 404')
  })
})

describe('openUrl', () => {
  const urls: Array<[string, boolean]> = [
    ['https://t.me/bot?start=x', true],
    ['http://example.org/', true],
    ['mailto:support@lirvat.ru', true],
    ['tel:+70000000000', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['lirvat://localhost/admin', false],
    ['/relative/path', false],
    ['data:text/html,hi', false],
  ]

  it.each(urls)('desktop: %s allowed=%s', async (url, allowed) => {
    const ipc = { invoke: vi.fn(async () => null) }
    const { openUrl } = await load(ipc)
    if (allowed) await expect(openUrl(url)).resolves.toBeUndefined()
    else await expect(openUrl(url)).rejects.toThrow(/refused/)
    expect(ipc.invoke.mock.calls).toEqual(allowed ? [['openExternal', { url }, undefined]] : [])
  })

  it.each(urls)('browser: %s allowed=%s', async (url, allowed) => {
    const { openUrl } = await load()
    const open = vi.spyOn(window, 'open').mockReturnValue(null)
    if (allowed) await openUrl(url)
    else await expect(openUrl(url)).rejects.toThrow(/refused/)
    expect(open.mock.calls).toEqual(allowed ? [[url, '_blank', 'noopener,noreferrer']] : [])
  })

  it('passes the opener rejection on', async () => {
    const { openUrl } = await load({ invoke: () => Promise.reject('not allowed') })
    await expect(openUrl('https://x.org')).rejects.toBe('not allowed')
  })
})
