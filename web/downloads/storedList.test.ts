import { describe, expect, it, onTestFinished, vi } from 'vitest'
import { settle, waitFor } from '@/test-support/fakeHost'
import { fakeDownloadWorld } from '@/test-support/fakeDownloadWorld'
import { FOLDER, entry, restart, stored, useFreshDownloadWorld } from '@/test-support/downloadQueueFixture'
import { SAVE_FAILED, useDownloadStore } from './downloadStore'
import { LEAVE_CALLED_OFF_MS, LEAVING_CUT_OFF_MS, QUEUE_PERSIST_KEY, QUEUE_WRITE_INTERVAL_MS } from './queue'

vi.mock('@/core/bridge', async () => (await import('@/test-support/fakeDownloadWorld')).fakeBridgeModule)
vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeDownloadWorld')).fakeApiClientModule)

const env = fakeDownloadWorld
useFreshDownloadWorld()

describe('the stored list', () => {
  it('stores each state soon after it and reads the list back after a reload', async () => {
    env.host.holdSaves = true
    const store = useDownloadStore()
    vi.spyOn(Date, 'now').mockReturnValue(1700)
    store.enqueue(entry('a'))
    await waitFor(() => expect(stored()).toEqual([{ ...entry('a'), status: 'downloading', progress: 0, addedAt: 1700 }]))
    await waitFor(() => expect(env.host.inFlight()).toHaveLength(1))
    env.host.finishSave(env.host.inFlight()[0])
    await waitFor(() => expect(stored()[0].status).toBe('done'))
    expect(stored()[0]).toEqual({ ...entry('a'), status: 'done', progress: 100, addedAt: 1700, savedPath: `${FOLDER}/Pack p1/a.wav` })

    const again = restart()
    expect(again.queue).toEqual(stored())
    expect(again.downloadFolder).toBe(FOLDER)
  })

  it('writes a whole pack and its progress a few times, not per change, and at once when the page is hidden', async () => {
    const writes = vi.spyOn(localStorage, 'setItem')
    const queueWrites = () => writes.mock.calls.filter(([key]) => key === QUEUE_PERSIST_KEY).length
    env.host.holdSaves = true
    const store = useDownloadStore()
    const start = performance.now()
    store.enqueueMany(Array.from({ length: 1000 }, (_, i) => entry(`s${i}`)))
    expect(queueWrites()).toBe(0)
    await waitFor(() => expect(env.host.inFlight()).toHaveLength(3))
    for (const path of env.host.inFlight()) env.host.finishSave(path)
    await waitFor(() => expect(env.host.inFlight()).toHaveLength(3)) // the next group

    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden')
    document.dispatchEvent(new Event('visibilitychange'))
    // The pack queued and a dozen row changes: a write per interval at most, and the last state at once.
    const intervals = Math.floor((performance.now() - start) / QUEUE_WRITE_INTERVAL_MS)
    expect(queueWrites()).toBeGreaterThanOrEqual(1)
    expect(queueWrites()).toBeLessThanOrEqual(intervals + 1)
    expect(stored()).toHaveLength(1000)
    expect(stored().slice(0, 7).map((item) => item.status)).toEqual([...Array(3).fill('done'), ...Array(3).fill('downloading'), 'queued'])
  })
})

describe('a page that goes away in the middle of a run', () => {
  it('stores rows cut off by the leaving as unfinished, and the next page runs them again, tags and all', async () => {
    env.host.holdSaves = true
    let store = useDownloadStore()
    store.enqueueMany([entry('a'), entry('b'), entry('c'), entry('d')])
    await waitFor(() => expect(env.host.inFlight()).toHaveLength(3))
    env.host.finishSave(env.host.inFlight()[0])
    await waitFor(() => expect(store.queue.filter((item) => item.status === 'done')).toHaveLength(1))
    const doneFirst = store.queue.find((item) => item.status === 'done')!.sampleId

    // A new load cuts the page's requests off before the page hears of it:
    // a tag write after a save that got through fails, and so does a save.
    env.host.failing.set('write_audio_metadata', 'Load failed')
    env.host.finishSave(env.host.inFlight()[0])
    env.host.finishSave(env.host.inFlight()[0], 'Load failed')
    await waitFor(() => expect(store.queue.filter((item) => item.status !== 'queued' && item.status !== 'downloading')).toHaveLength(3))
    env.host.holdSaves = false
    env.host.failing.clear()
    store = restart()
    await waitFor(() => expect(store.queue.map((item) => item.status)).toEqual(['done', 'done', 'done', 'done']))
    const taggedAgain = env.host.called('write_audio_metadata').slice(-3).map((call) => call.args.filePath)
    const cutOff = store.queue.filter((item) => item.sampleId !== doneFirst).map((item) => item.savedPath)
    expect(taggedAgain.sort()).toEqual(cutOff.sort())
  })

  it('starts, records and stores nothing more once left, though the engine lets its requests finish', async () => {
    env.host.holdSaves = true
    const store = useDownloadStore()
    store.enqueueMany(['a', 'b', 'c', 'd', 'e'].map((n) => entry(n)))
    await waitFor(() => expect(env.host.inFlight()).toHaveLength(3))
    window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false }))
    const storedOnLeaving = localStorage.getItem(QUEUE_PERSIST_KEY)
    for (const path of env.host.inFlight()) env.host.finishSave(path)
    await settle()
    await new Promise((resolve) => setTimeout(resolve, QUEUE_WRITE_INTERVAL_MS * 2))
    expect(env.host.called('download_file')).toHaveLength(3)
    expect(env.host.called('write_audio_metadata')).toHaveLength(0)
    expect(localStorage.getItem(QUEUE_PERSIST_KEY)).toBe(storedOnLeaving)
    expect(stored().map((item) => item.status)).toEqual(['downloading', 'downloading', 'downloading', 'queued', 'queued'])
  })

  it('keeps a refusal the service answered just before the leaving', async () => {
    env.link = () => ({ status: 403, error: { detail: { code: 'telegram_not_linked' } } })
    const store = useDownloadStore()
    store.enqueue(entry('a'))
    await waitFor(() => expect(store.queue[0].status).toBe('error'))
    window.dispatchEvent(new Event('beforeunload'))
    expect(stored()).toMatchObject([{ sampleId: 'a', status: 'error' }])
  })

  it('keeps a failed save from well before the leaving', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    env.host.failing.set('download_file', 'disk full')
    const store = useDownloadStore()
    store.enqueue(entry('a'))
    await waitFor(() => expect(store.queue[0].status).toBe('error'))
    vi.spyOn(Date, 'now').mockReturnValue(Date.now() + LEAVING_CUT_OFF_MS + 1)
    window.dispatchEvent(new Event('pagehide'))
    expect(stored()).toMatchObject([{ sampleId: 'a', status: 'error', error: SAVE_FAILED }])
  })
})

describe('a stored list that cannot be written', () => {
  it('tells the user once a run, and the queue goes on', async () => {
    const real = localStorage
    vi.stubGlobal('localStorage', {
      getItem: (key: string) => real.getItem(key),
      removeItem: (key: string) => real.removeItem(key),
      setItem(key: string, value: string) {
        if (key === QUEUE_PERSIST_KEY) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError')
        real.setItem(key, value)
      },
    })
    onTestFinished(() => {
      vi.unstubAllGlobals()
    })
    const store = useDownloadStore()
    store.enqueue(entry('a'))
    await waitFor(() => expect(store.storageFailure).toContain('quota'))
    store.storageFailure = null
    await waitFor(() => expect(store.queue[0].status).toBe('done'))
    store.enqueue(entry('b'))
    await waitFor(() => expect(store.queue[0].status).toBe('done'))
    await new Promise((resolve) => setTimeout(resolve, QUEUE_WRITE_INTERVAL_MS * 2))
    expect(store.storageFailure).toBeNull()
  })
})

describe('the mark of a failure cut off by a leaving', () => {
  it('goes when the row starts again, and hiding the window is no leaving', async () => {
    env.host.holdSaves = true
    const store = useDownloadStore()
    store.enqueue(entry('a'))
    store.enqueue(entry('b'))
    await waitFor(() => expect(env.host.inFlight()).toHaveLength(2))
    for (const path of env.host.inFlight()) env.host.finishSave(path, 'fetch failed: reset')
    await waitFor(() => expect(store.activeCount).toBe(0))

    // Hidden right after the failures: both stay failed in the stored list.
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden')
    document.dispatchEvent(new Event('visibilitychange'))
    expect(stored().map((item) => item.status)).toEqual(['error', 'error'])

    // One retried and done: a leaving right after keeps it done.
    store.retryItem('p1-a')
    await waitFor(() => expect(env.host.inFlight()).toHaveLength(1))
    env.host.finishSave(env.host.inFlight()[0])
    await waitFor(() => expect(store.queue.find((item) => item.sampleId === 'a')?.status).toBe('done'))
    window.dispatchEvent(new Event('pagehide'))
    expect(stored().map((item) => `${item.sampleId}:${item.status}`)).toEqual(['b:downloading', 'a:done'])
  })
})

describe('a page on its way out', () => {
  const sevenRunning = async () => {
    env.host.holdSaves = true
    const store = useDownloadStore()
    store.enqueueMany(['a', 'b', 'c', 'd', 'e', 'f', 'g'].map((n) => entry(n)))
    await waitFor(() => expect(env.host.inFlight()).toHaveLength(3))
    return store
  }
  const finishRunning = () => {
    for (const path of env.host.inFlight()) env.host.finishSave(path)
  }

  it('starts nothing after its last write at closing', async () => {
    await sevenRunning()
    window.dispatchEvent(new Event('beforeunload'))
    finishRunning()
    await new Promise((resolve) => setTimeout(resolve, 50))
    expect(env.host.called('download_file')).toHaveLength(3)
    window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false }))
    expect(stored().map((item) => item.status)).toEqual(['done', 'done', 'done', 'queued', 'queued', 'queued', 'queued'])
  })

  it('schedules nothing once left, though its running rows end after', async () => {
    await sevenRunning()
    window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false }))
    const timers = vi.spyOn(globalThis, 'setTimeout')
    finishRunning()
    await new Promise((resolve) => setTimeout(resolve, 50))
    expect(timers.mock.calls.filter(([, ms]) => ms === 0)).toHaveLength(0)
  })

  it('keeps to its leave while off the screen, however long the window takes to close, and goes on once shown again', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    onTestFinished(() => {
      vi.useRealTimers()
    })
    // A closing window leaves the screen first, then asks its page to go.
    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden')
    const store = useDownloadStore()
    document.dispatchEvent(new Event('visibilitychange'))
    window.dispatchEvent(new Event('beforeunload'))
    store.enqueue(entry('a'))
    await vi.advanceTimersByTimeAsync(LEAVE_CALLED_OFF_MS * 5)
    expect(env.host.called('download_file')).toHaveLength(0)

    visibility.mockReturnValue('visible')
    document.dispatchEvent(new Event('visibilitychange'))
    await vi.waitFor(() => expect(store.queue[0].status).toBe('done'))
  })

  it('goes on when the leave is called off', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    onTestFinished(() => {
      vi.useRealTimers()
    })
    const store = useDownloadStore()
    window.dispatchEvent(new Event('beforeunload'))
    store.enqueue(entry('a'))
    await vi.advanceTimersByTimeAsync(100)
    expect(env.host.called('download_file')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(LEAVE_CALLED_OFF_MS)
    await vi.waitFor(() => expect(store.queue[0].status).toBe('done'))
  })
})
