import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@/test-support/fakeHost'
import { NativeFileAdapter } from './file-adapter.native'
import { WebFileAdapter } from './file-adapter.web'

const env = vi.hoisted(() => ({ desktop: true, host: null as unknown as FakeHost }))

vi.mock('@/core/bridge', () => ({
  get isDesktopShell() {
    return env.desktop
  },
  invoke: (name: string, args: Record<string, unknown>, options?: { body?: Uint8Array }) => env.host.invoke(name, args, options),
}))

beforeEach(() => {
  env.host = new FakeHost()
})

afterEach(() => vi.restoreAllMocks())

describe('NativeFileAdapter', () => {
  it.each([
    [['/a', '/b'], '/a'],
    [[], null],
    ['/one', '/one'],
    [null, null],
  ])('openDirectory with the picker answering %j gives %j', async (answer, expected) => {
    env.host.pickerAnswer = answer as string | string[] | null
    expect(await new NativeFileAdapter().openDirectory()).toBe(expected)
  })

  it('saves without a folder by sending destFolder as null', async () => {
    await new NativeFileAdapter().saveFile('https://x/a', 'a.wav')
    expect(env.host.called('download_file')[0].args).toStrictEqual({ url: 'https://x/a', filename: 'a.wav', destFolder: null })
  })

  it('turns a failed save into null and a logged error', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    env.host.failing.set('download_file', 'HTTP 404')
    expect(await new NativeFileAdapter().saveFile('https://x/a', 'a.wav', '/d')).toBeNull()
    expect(error).toHaveBeenCalledWith('[NativeFileAdapter] saveFile failed:', 'HTTP 404')
  })

  it('passes platform failures of writeFile and createDir on', async () => {
    env.host.failing.set('writeFileBytes', 'forbidden path: /etc/x')
    env.host.failing.set('makeDir', 'forbidden path: /etc')
    const adapter = new NativeFileAdapter()
    await expect(adapter.writeFile('/etc/x', new Uint8Array([1]))).rejects.toBe('forbidden path: /etc/x')
    await expect(adapter.createDir('/etc')).rejects.toBe('forbidden path: /etc')
    expect(env.host.called('makeDir')[0].args).toEqual({ path: '/etc', recursive: true })
  })

  it('writes the bytes as the body of the call', async () => {
    await new NativeFileAdapter().writeFile('/d/f', new Uint8Array([7, 8]))
    expect(env.host.called('writeFileBytes')[0]).toMatchObject({ args: { path: '/d/f' }, body: new Uint8Array([7, 8]) })
  })

  it('answers a second drag preparation of a sample from its cache', async () => {
    const adapter = new NativeFileAdapter()
    expect(await adapter.prepareForDrag('https://x/1', 'a.wav', 's1')).toBe('/tmp/lirvat_samples/a.wav')
    expect(await adapter.prepareForDrag('https://x/2', 'b.wav', 's1')).toBe('/tmp/lirvat_samples/a.wav')
    expect(env.host.called('download_to_temp')).toHaveLength(1)
  })

  it('empties its cache even when a removal fails', async () => {
    const adapter = new NativeFileAdapter()
    await adapter.prepareForDrag('u', 'a.wav', 's1')
    await adapter.prepareForDrag('u', 'b.wav', 's2')
    env.host.failing.set('removePath', 'gone')
    await adapter.clearTempCache()
    expect(adapter.tempCache.size).toBe(0)
    expect(env.host.called('removePath')).toHaveLength(2)
  })
})

describe('WebFileAdapter', () => {
  it('starts a browser download under the given name and still answers null', async () => {
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('RIFF', { status: 200 }))
    const clicked: string[] = []
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this.download)
    })
    expect(await new WebFileAdapter().saveFile('https://x/a', 'Kick.wav', '/ignored')).toBeNull()
    expect(clicked).toEqual(['Kick.wav'])
    expect(document.querySelector('a[download]')).toBeNull()
  })

  it('starts nothing for a refused fetch', async () => {
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('', { status: 403 }))
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click')
    expect(await new WebFileAdapter().saveFile('https://x/a', 'Kick.wav')).toBeNull()
    expect(click).not.toHaveBeenCalled()
  })
})

describe('getFileAdapter', () => {
  it.each([
    [true, NativeFileAdapter],
    [false, WebFileAdapter],
  ])('in the desktop shell: %s, gives one lasting adapter', async (desktop, kind) => {
    vi.resetModules()
    env.desktop = desktop
    const { getFileAdapter } = await import('./file-adapter')
    const first = await getFileAdapter()
    expect(first.constructor.name).toBe(kind.name)
    expect(await getFileAdapter()).toBe(first)
  })
})
