import { readFileSync } from 'node:fs'
import { fileURLToPath, URL as NodeURL } from 'node:url'
import { describe, expect, it, vi } from 'vitest'
import { registerServiceWorker } from './registerServiceWorker'

const script = readFileSync(fileURLToPath(new NodeURL('../../public/sw.js', import.meta.url)), 'utf8')

/** Runs /sw.js against a fake worker scope and returns its listeners and the fakes. */
function loadWorker(clientUrls: string[], cacheKeys: string[]) {
  const listeners: Record<string, (event: unknown) => void> = {}
  const order: string[] = []
  const clients = clientUrls.map((url) => ({
    url,
    navigate: vi.fn(async (to: string) => {
      order.push(`navigate ${to}`)
      if (url.includes('gone')) throw new TypeError('client gone')
    }),
  }))
  const scope = {
    addEventListener: (type: string, fn: (event: unknown) => void) => (listeners[type] = fn),
    skipWaiting: vi.fn(),
    registration: { unregister: vi.fn(async () => order.push('unregister')) },
    clients: { matchAll: vi.fn(async () => clients) },
  }
  const caches = {
    keys: vi.fn(async () => [...cacheKeys]),
    delete: vi.fn(async (key: string) => order.push(`delete ${key}`)),
  }
  new Function('self', 'caches', script)(scope, caches)
  return { listeners, scope, caches, clients, order }
}

describe('sw.js', () => {
  it('takes over at once on install', () => {
    const { listeners, scope } = loadWorker([], [])
    listeners.install({})
    expect(scope.skipWaiting).toHaveBeenCalledOnce()
  })

  it('on activate unregisters, reloads its windows, then empties every cache', async () => {
    const { listeners, scope, order } = loadWorker(['https://app.test/packs', 'https://app.test/gone'], ['v1', 'v2'])
    let done: Promise<unknown> = Promise.resolve()
    listeners.activate({ waitUntil: (p: Promise<unknown>) => (done = p) })
    await done
    expect(scope.clients.matchAll).toHaveBeenCalledWith({ type: 'window' })
    // A window that cannot be navigated does not keep the caches alive.
    expect(order).toEqual([
      'unregister',
      'navigate https://app.test/packs',
      'navigate https://app.test/gone',
      'delete v1',
      'delete v2',
    ])
  })
})

describe('registerServiceWorker', () => {
  it('registers /sw.js at the root as a classic script', async () => {
    const register = vi.fn(async () => ({}))
    await registerServiceWorker({ register } as unknown as ServiceWorkerContainer)
    expect(register).toHaveBeenCalledWith('/sw.js', { scope: '/', type: 'classic' })
  })

  it('ignores a refused registration', async () => {
    const register = vi.fn(async () => Promise.reject(new Error('insecure')))
    await expect(registerServiceWorker({ register } as unknown as ServiceWorkerContainer)).resolves.toBeUndefined()
  })
})
