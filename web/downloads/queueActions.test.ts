import { describe, expect, it, vi } from 'vitest'
import { waitFor } from '@/test-support/fakeHost'
import { fakeDownloadWorld } from '@/test-support/fakeDownloadWorld'
import { entry, restart, stored, useFreshDownloadWorld } from '@/test-support/downloadQueueFixture'
import { useDownloadStore } from './downloadStore'
import { QUEUE_PERSIST_KEY, QUEUE_STORAGE_BUDGET_BYTES, storedSize } from './queue'
import type { DownloadQueueItem } from './types'

vi.mock('@/core/bridge', async () => (await import('@/test-support/fakeDownloadWorld')).fakeBridgeModule)
vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeDownloadWorld')).fakeApiClientModule)

const env = fakeDownloadWorld
useFreshDownloadWorld()

describe('queue operations', () => {
  function item(sampleId: string, status: DownloadQueueItem['status'], extra: Partial<DownloadQueueItem> = {}): DownloadQueueItem {
    return { ...entry(sampleId), status, progress: status === 'done' ? 100 : 0, addedAt: 1, ...extra }
  }

  /** A store holding these rows, with no pump started for them. */
  function storeWith(items: DownloadQueueItem[]) {
    env.host.holdSaves = true
    const store = useDownloadStore()
    store.queue = items
    return store
  }

  it('ignores a sample already queued or downloading, under any pack id', () => {
    const store = storeWith([item('a', 'error', { id: 'p9-a' }), item('b', 'queued')])
    store.enqueue(entry('b', 'p2'))
    expect(store.queue).toHaveLength(2)
    store.enqueue(entry('a'))
    expect(store.queue.map((i) => i.id)).toEqual(['p1-a', 'p9-a', 'p1-b'])
  })

  it.each([
    ['cancelItem', 'queued', 'p1-a', ['p1-b']],
    ['cancelItem', 'downloading', 'p1-a', ['p1-a', 'p1-b']],
    ['cancelItem', 'error', 'p1-a', ['p1-a', 'p1-b']],
    ['removeItem', 'downloading', 'p1-a', ['p1-b']],
    ['removeItem', 'done', 'p1-a', ['p1-b']],
  ] as const)('%s on a %s item', (op, status, id, left) => {
    const store = storeWith([item('a', status), item('b', 'done')])
    store[op](id)
    expect(store.queue.map((i) => i.id)).toEqual(left)
  })

  it('removes every row of an id, but only the clicked row when given one', () => {
    const store = storeWith([item('a', 'done', { addedAt: 2 }), item('b', 'done'), item('a', 'error', { addedAt: 1 })])
    store.removeItem(store.queue[2])
    expect(store.queue.map((i) => i.addedAt)).toEqual([2, 1])
    store.removeItem('p1-a')
    expect(store.queue.map((i) => i.sampleId)).toEqual(['b'])
  })

  it('retries the clicked row even when a newer row shares its id', async () => {
    const store = storeWith([item('a', 'done', { addedAt: 2 }), item('a', 'error', { addedAt: 1, error: 'x' })])
    store.retryItem('p1-a') // the newest row is done: nothing to retry
    expect(store.queue[1].status).toBe('error')
    store.retryItem(store.queue[1])
    expect(store.queue[1]).toMatchObject({ status: 'queued', progress: 0, addedAt: 1 })
    expect('error' in store.queue[1]).toBe(false)
    await waitFor(() => expect(env.host.inFlight()).toHaveLength(1))
    env.host.finishSave(env.host.inFlight()[0])
    await waitFor(() => expect(store.queue[1].status).toBe('done'))
    expect(store.queue[0].status).toBe('done')
  })

  it('keeps active items when clearing the history', () => {
    const store = storeWith([item('a', 'done'), item('b', 'queued'), item('c', 'error'), item('d', 'downloading')])
    store.clearAll()
    expect(store.queue.map((i) => i.sampleId)).toEqual(['b', 'd'])
  })

  // Rows newest first; the pack has `total` samples (null: not known yet).
  it.each([
    { name: 'nothing queued', rows: [], total: 3, want: 'none' },
    { name: 'one of three downloaded', rows: [['s1', 'done']], total: 3, want: 'partial' },
    { name: 'all three downloaded', rows: [['s3', 'done'], ['s2', 'done'], ['s1', 'done']], total: 3, want: 'done' },
    { name: 'all done, total not known yet', rows: [['s2', 'done'], ['s1', 'done']], total: null, want: 'partial' },
    { name: 'a sample downloaded twice counts once', rows: [['s1', 'done'], ['s1', 'done']], total: 2, want: 'partial' },
    { name: 'a newer failed try undoes a sample', rows: [['s2', 'error'], ['s2', 'done'], ['s1', 'done']], total: 2, want: 'partial' },
    { name: 'a newer done try mends a failed one', rows: [['s2', 'done'], ['s2', 'error'], ['s1', 'done']], total: 2, want: 'done' },
    { name: 'the rest downloading', rows: [['s2', 'downloading'], ['s3', 'queued'], ['s1', 'done']], total: 3, want: 'downloading' },
    { name: 'the rest queued', rows: [['s2', 'queued'], ['s1', 'error']], total: 2, want: 'queued' },
    { name: 'an empty pack is never done', rows: [], total: 0, want: 'none' },
  ] as const)('pack: $name is $want', ({ rows, total, want }) => {
    const store = storeWith([...rows.map(([id, status]) => item(id, status)), item('x', 'done', { packId: 'other' })])
    expect(store.getPackDownloadStatus('p1', total)).toBe(want)
    expect(store.isPackFullyDownloaded('p1', total)).toBe(want === 'done')
  })

  it.each([
    ['a saved item', { savedPath: '/f/a.wav' }, true, [{ path: '/f/a.wav' }]],
    ['an item without a saved path', {}, true, []],
    ['a saved item outside the desktop shell', { savedPath: '/f/a.wav' }, false, []],
  ])('reveals %s', async (_name, extra, desktop, expected) => {
    const store = storeWith([item('a', 'done', extra)])
    env.desktop = desktop
    await store.revealInFolder('p1-a')
    expect(store.revealFailure).toBeNull()
    expect(env.host.called('reveal_in_folder').map((call) => call.args)).toEqual(expected)
  })

  it('answers a failed reveal with the file and why, and logs it', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const store = storeWith([item('a', 'done', { savedPath: '/f/a.wav' })])
    env.host.failing.set('reveal_in_folder', 'open -R failed: x')
    await store.revealInFolder(store.queue[0])
    expect(store.revealFailure).toEqual({ path: '/f/a.wav', reason: 'open -R failed: x' })
    expect(warn).toHaveBeenCalledWith('[download] revealInFolder failed:', 'open -R failed: x')
  })
})

describe('a queue that keeps what it shows', () => {
  const longTitle = (what: string, n: number) => `${what} с виниловым треском и шумом дождя за окном старой студии, том ${n}`.padEnd(100, 'ы')
  const pack = (p: number) =>
    Array.from({ length: 1000 }, (_, i) =>
      entry(`${p}-${i}`, `pack${p}`, { packTitle: longTitle('Ночной город', p), title: longTitle('Атмосферная петля', i) }),
    )

  it('refuses a whole pack that the stored list could not keep, says so, and a restart brings back what was shown', async () => {
    env.host.holdSaves = true
    const store = useDownloadStore()
    let refusedAt = 0
    for (let p = 1; p <= 6 && refusedAt === 0; p++) {
      const before = store.queue.length
      store.enqueueMany(pack(p))
      if (store.queue.length === before) refusedAt = p
    }
    // Some packs fit, the next is refused whole: nothing of it is shown as queued.
    expect(refusedAt).toBeGreaterThan(1)
    expect(store.queue).toHaveLength((refusedAt - 1) * 1000)
    expect(store.notQueued).toBe(`Сэмплы пака «${longTitle('Ночной город', refusedAt)}» (1000)`)
    // Single samples fill what room is left; the first that does not fit says which.
    store.notQueued = null
    const singles = pack(9)
    let n = 0
    while (store.notQueued === null) store.enqueue(singles[n++])
    expect(store.notQueued).toBe(`«${singles[n - 1].title}» (пак «${singles[n - 1].packTitle}»)`)
    expect(store.queue).toHaveLength((refusedAt - 1) * 1000 + n - 1)

    window.dispatchEvent(new Event('pagehide'))
    expect(store.storageFailure).toBeNull()
    const shown = store.queue.filter((item) => item.status === 'queued' || item.status === 'downloading').length
    const again = restart()
    expect(again.queue.filter((item) => item.status === 'queued')).toHaveLength(shown)
  })

  it('counts the rows that failed just before as unfinished: a leaving stores them so, and the list still fits', async () => {
    // One moment throughout: every failure is within the leaving's reach.
    vi.spyOn(Date, 'now').mockReturnValue(Date.now())
    const store = useDownloadStore()
    env.host.holdSaves = true
    store.enqueueMany(pack(1))
    // The network drops: a hundred saves and more fail, group by group.
    while (store.statusCounts.error < 100) {
      await waitFor(() => expect(env.host.inFlight()).toHaveLength(3))
      for (const path of env.host.inFlight()) env.host.finishSave(path, 'fetch failed: reset')
    }
    await waitFor(() => expect(env.host.inFlight()).toHaveLength(3))
    for (let p = 2; store.notQueued === null; p++) store.enqueueMany(pack(p))
    store.notQueued = null
    // Filled up to less than ten rows of room.
    const tens = pack(9)
    for (let n = 0; store.notQueued === null; n += 10) store.enqueueMany(tens.slice(n, n + 10))

    // Left at once: the failed rows are stored to do again, beside every row shown as to do.
    window.dispatchEvent(new Event('pagehide'))
    expect(storedSize(localStorage.getItem(QUEUE_PERSIST_KEY)!)).toBeLessThanOrEqual(QUEUE_STORAGE_BUDGET_BYTES)
    expect(stored().filter((item) => item.status === 'queued' || item.status === 'downloading')).toHaveLength(
      store.activeCount + store.statusCounts.error,
    )
  })

  it('refuses a retry that would not fit', async () => {
    env.host.holdSaves = true
    const first = pack(1)
    env.link = (sampleId) => (sampleId === first[999].sampleId ? { status: 500, error: {} } : { data: { download_url: `https://cdn.test/${sampleId}` } })
    const store = useDownloadStore()
    store.enqueueMany(first)
    await waitFor(() => expect(store.queue[0].status).toBe('error'))
    // The list filled with unfinished rows to its limit.
    for (let p = 2; store.notQueued === null; p++) store.enqueueMany(pack(p))
    store.notQueued = null
    const singles = pack(9)
    for (let n = 0; store.notQueued === null; n++) store.enqueue(singles[n])
    store.notQueued = null
    expect(store.retryItem(store.queue.find((item) => item.status === 'error')!)).toBe(false)
    expect(store.queue.filter((item) => item.status === 'error')).toHaveLength(1)
    expect(store.notQueued).toBe(`«${first[999].title}» (пак «${first[999].packTitle}»)`)
  })
})
