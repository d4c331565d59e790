import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest'
import { createPinia, getActivePinia, setActivePinia } from 'pinia'
import { watch } from 'vue'
import { settings } from '@/core/settings'
import { useSampleStore } from '@/catalogue/sampleStore'
import { FakeHost, settle, waitFor } from '@/test-support/fakeHost'
import { LINK_FAILED, NO_FOLDER, SAVE_FAILED, useDownloadStore } from './downloadStore'
import { DOWNLOAD_FOLDER_KEY, LEAVE_CALLED_OFF_MS, LEAVING_CUT_OFF_MS, QUEUE_PERSIST_KEY, QUEUE_WRITE_INTERVAL_MS } from './queue'
import type { DownloadEntry, DownloadQueueItem } from './types'

type LinkAnswer = { data?: unknown; error?: unknown; status?: number }

const env = vi.hoisted(() => ({
  desktop: true,
  pageWindow: false,
  host: null as unknown as FakeHost,
  link: (sampleId: string): LinkAnswer | Promise<LinkAnswer> => ({ data: { download_url: `https://cdn.test/${sampleId}` } }),
}))

vi.mock('@/core/bridge', () => ({
  get isDesktopShell() {
    return env.desktop
  },
  get isPageWindow() {
    return env.pageWindow
  },
  invoke: (name: string, args: Record<string, unknown>, options?: { body?: Uint8Array }) => env.host.invoke(name, args, options),
}))

vi.mock('@/core/api/client', () => ({
  apiClient: {
    GET: async (_path: string, init: { params: { path: { sample_id: string } } }) => {
      const { status = 200, ...answer } = await env.link(init.params.path.sample_id)
      return { ...answer, response: new Response(null, { status }) }
    },
  },
}))

const FOLDER = '/home/user/Samples'

function entry(sampleId: string, packId = 'p1', extra: Partial<DownloadEntry> = {}): DownloadEntry {
  return { id: `${packId}-${sampleId}`, sampleId, packId, packTitle: `Pack ${packId}`, title: `Title ${sampleId}`, filename: `${sampleId}.wav`, ...extra }
}

function stored(): DownloadQueueItem[] {
  return JSON.parse(localStorage.getItem(QUEUE_PERSIST_KEY) ?? 'null')
}

/** The page goes away: what waits is written, and the store is gone. */
function leave() {
  window.dispatchEvent(new Event('pagehide'))
  useDownloadStore().$dispose()
}

/** A fresh run of the interface over the same storage. */
function restart() {
  leave()
  setActivePinia(createPinia())
  return useDownloadStore()
}

function statuses(store: ReturnType<typeof useDownloadStore>) {
  return store.queue.map((item) => `${item.sampleId}:${item.status}`)
}

beforeEach(() => {
  localStorage.clear()
  env.desktop = true
  env.pageWindow = false
  env.host = new FakeHost()
  env.link = (sampleId) => ({ data: { download_url: `https://cdn.test/${sampleId}` } })
  localStorage.setItem(DOWNLOAD_FOLDER_KEY, FOLDER)
  setActivePinia(createPinia())
})

afterEach(() => {
  // No write of this test's store may land in the next test's storage.
  if (getActivePinia()) useDownloadStore().$dispose()
  vi.restoreAllMocks()
})

describe('pump', () => {
  it('runs at most three at a time, newest first, and waits for the whole group', async () => {
    env.host.holdSaves = true
    const store = useDownloadStore()
    store.enqueueMany(['a', 'b', 'c', 'd', 'e'].map((id) => entry(id)))
    expect(store.queue.map((item) => item.sampleId)).toEqual(['e', 'd', 'c', 'b', 'a'])
    await waitFor(() => expect(env.host.inFlight()).toHaveLength(3))
    expect(env.host.inFlight().sort()).toEqual([`${FOLDER}/Pack p1/c.wav`, `${FOLDER}/Pack p1/d.wav`, `${FOLDER}/Pack p1/e.wav`])

    // A slot freed early is not refilled, even for an item enqueued meanwhile.
    env.host.finishSave(`${FOLDER}/Pack p1/e.wav`)
    env.host.finishSave(`${FOLDER}/Pack p1/d.wav`, 'fetch failed: reset')
    store.enqueue(entry('f'))
    await settle()
    expect(env.host.inFlight()).toEqual([`${FOLDER}/Pack p1/c.wav`])
    expect(statuses(store)).toEqual(['f:queued', 'e:done', 'd:error', 'c:downloading', 'b:queued', 'a:queued'])

    env.host.finishSave(`${FOLDER}/Pack p1/c.wav`)
    await waitFor(() => expect(env.host.inFlight()).toHaveLength(3))
    expect(env.host.inFlight().map((path) => path.slice(-5)).sort()).toEqual(['a.wav', 'b.wav', 'f.wav'])
    for (const path of env.host.inFlight()) env.host.finishSave(path)
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(statuses(store)).toEqual(['f:done', 'e:done', 'd:error', 'c:done', 'b:done', 'a:done'])
  })

  it('starts the next group in the turn the last one ends, so a view never sees the pack idle between them', async () => {
    env.host.holdSaves = true
    const store = useDownloadStore()
    const seen: string[] = []
    // A view's own timing: it looks once the changes of a turn are done.
    watch(() => store.getPackDownloadStatus('p1', 6), (status) => seen.push(status))
    store.enqueueMany(['a', 'b', 'c', 'd', 'e', 'f'].map((id) => entry(id)))
    await waitFor(() => expect(env.host.inFlight()).toHaveLength(3))
    for (const path of env.host.inFlight()) env.host.finishSave(path)
    await waitFor(() => expect(env.host.inFlight().map((path) => path.slice(-5)).sort()).toEqual(['a.wav', 'b.wav', 'c.wav']))
    for (const path of env.host.inFlight()) env.host.finishSave(path)
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(seen).toEqual(['queued', 'downloading', 'done'])
  })

  it('takes an item stored as downloading as queued and starts it at once', async () => {
    const item = { ...entry('a'), status: 'downloading', progress: 0, addedAt: 5 }
    const done = { ...entry('b'), status: 'done', progress: 100, addedAt: 4, savedPath: '/x/b.wav' }
    localStorage.setItem(QUEUE_PERSIST_KEY, JSON.stringify([item, done]))
    const store = useDownloadStore()
    expect(store.queue[0]).toMatchObject({ status: 'queued', progress: 0 })
    expect(store.queue[1]).toEqual(done)
    await waitFor(() => expect(store.queue[0].status).toBe('done'))
    expect(env.host.called('download_file')).toHaveLength(1)
  })

  it.each([
    ['not JSON', '{oops'],
    ['JSON that is not a list', '{"id":"x"}'],
  ])('loads a stored queue that is %s as empty', (_what, text) => {
    localStorage.setItem(QUEUE_PERSIST_KEY, text)
    expect(useDownloadStore().queue).toEqual([])
  })
})

describe('one queue for every window of the app', () => {
  const apps: ReturnType<typeof createPinia>[] = []
  /** The first window's store and a second window's, each in an app (pinia) of its own. */
  function twoWindows() {
    const firstApp = createPinia()
    apps.push(firstApp)
    setActivePinia(firstApp)
    const first = useDownloadStore()
    env.pageWindow = true
    const secondApp = createPinia()
    apps.push(secondApp)
    setActivePinia(secondApp)
    const second = useDownloadStore()
    env.pageWindow = false
    return { first, second, firstApp, secondApp }
  }

  afterEach(() => {
    env.pageWindow = false
    // A window left open would take the next test's actions.
    for (const app of apps.splice(0)) useDownloadStore(app).$dispose()
  })

  it('runs what a second window queues in the first, and both show the one list and its changes', async () => {
    const done = { ...entry('old'), status: 'done', progress: 100, addedAt: 3, savedPath: `${FOLDER}/Pack p1/old.wav` }
    localStorage.setItem(QUEUE_PERSIST_KEY, JSON.stringify([done]))
    const { first, second } = twoWindows()
    expect(statuses(second)).toEqual(['old:done'])

    second.enqueueMany([entry('a'), entry('b')])
    first.enqueue(entry('c'))
    await waitFor(() => expect(first.activeCount).toBe(0))
    await waitFor(() => expect(statuses(second)).toEqual(statuses(first)))
    expect(statuses(first).sort()).toEqual(['a:done', 'b:done', 'c:done', 'old:done'])
    // One runner: every sample fetched once.
    expect(env.host.called('download_file').map((call) => call.args.filename).sort()).toEqual(['a.wav', 'b.wav', 'c.wav'])

    // The second window's actions act on the one list, and hold.
    const removed = second.queue[1].sampleId
    second.removeItem(second.queue[1])
    await waitFor(() => expect(first.queue.map((item) => item.sampleId)).not.toContain(removed))
    expect(first.queue).toHaveLength(3)
    second.clearAll()
    await waitFor(() => expect(first.queue).toEqual([]))
    await waitFor(() => expect(second.queue).toEqual([]))
    await waitFor(() => expect(stored()).toEqual([]))
  })

  it('names files over the one list: alike titles queued in two windows never share a file', async () => {
    const { first, second } = twoWindows()
    const alike = (n: string) => entry(n, 'p1', { title: 'Удар', filename: 'Удар.wav' })
    second.enqueueMany([alike('1'), alike('2')])
    first.enqueueMany([alike('3'), alike('4')])
    await waitFor(() => expect(first.queue.map((item) => item.status)).toEqual(['done', 'done', 'done', 'done']))
    const paths = first.queue.map((item) => item.savedPath)
    expect(new Set(paths).size).toBe(4)
  })

  it('asks a second window for the folder when none is chosen, and the first window uses it', async () => {
    localStorage.removeItem(DOWNLOAD_FOLDER_KEY)
    const { first, second } = twoWindows()
    env.host.pickerAnswer = '/home/user/Picked'
    second.enqueue(entry('a'))
    await waitFor(() => expect(first.queue[0]?.status).toBe('done'))
    expect(env.host.called('pickFolder')).toHaveLength(1)
    expect(first.queue[0].savedPath).toBe('/home/user/Picked/Pack p1/a.wav')
    expect(first.downloadFolder).toBe('/home/user/Picked')
  })

  it('explains a refusal in the window that queued the row, and its "Скачать снова" retries that row', async () => {
    const refusal = { code: 'subscription_required', message: 'Подпишитесь' }
    let refused = true
    env.link = (sampleId) => (refused ? { status: 403, error: { detail: refusal } } : { data: { download_url: `https://cdn.test/${sampleId}` } })
    const { first, second, firstApp, secondApp } = twoWindows()
    second.enqueue(entry('a'))
    await waitFor(() => expect(useSampleStore(secondApp).downloadGateError).toMatchObject(refusal))
    expect(useSampleStore(firstApp).downloadGateError).toBeNull()
    expect(first.queue[0].status).toBe('error')

    refused = false
    await useSampleStore(secondApp).retryDownloadAfterGate()
    await waitFor(() => expect(first.queue[0].status).toBe('done'))
    expect(first.queue).toHaveLength(1)
  })

  it('hands an action the first window never took to the first window that comes after it', async () => {
    const { first, second, firstApp } = twoWindows()
    await settle()
    // A fresh load of the first window: its page is gone for a moment.
    useDownloadStore(firstApp).$dispose()
    second.enqueue(entry('a'))
    await settle()
    expect(env.host.called('download_file')).toEqual([])

    const nextApp = createPinia()
    apps.push(nextApp)
    setActivePinia(nextApp)
    const next = useDownloadStore()
    await waitFor(() => expect(next.queue[0]?.status).toBe('done'))
    await waitFor(() => expect(statuses(second)).toEqual(['a:done']))
    expect(env.host.called('download_file')).toHaveLength(1)
    expect(first).not.toBe(next)
  })
})

describe('one item from link to tags', () => {
  type Setup = (host: FakeHost) => void
  const cases: Array<[string, Setup, Partial<DownloadQueueItem>]> = [
    ['link refused', () => (env.link = () => ({ error: { detail: 'nope' } })), { status: 'error', error: LINK_FAILED }],
    ['no link in the answer', () => (env.link = () => ({ data: {} })), { status: 'error', error: LINK_FAILED }],
    [
      'link request fails before an answer',
      () =>
        (env.link = () => {
          throw new TypeError('Failed to fetch')
        }),
      { status: 'error', error: 'Failed to fetch' },
    ],
    [
      'picker cancelled',
      (host) => {
        localStorage.removeItem(DOWNLOAD_FOLDER_KEY)
        host.pickerAnswer = null
      },
      { status: 'error', error: NO_FOLDER },
    ],
    ['createDir refused', (host) => host.failing.set('makeDir', 'forbidden path: /x'), { status: 'error', error: 'forbidden path: /x' }],
    ['save failed', (host) => host.failing.set('download_file', 'HTTP 500'), { status: 'error', error: SAVE_FAILED }],
    [
      'tag write refused',
      (host) => host.failing.set('write_audio_metadata', 'id3 write failed: x'),
      { status: 'done', progress: 100, savedPath: `${FOLDER}/Pack p1/a.wav` },
    ],
    ['readme write refused', (host) => host.failing.set('writeFileBytes', 'disk full'), { status: 'done', savedPath: `${FOLDER}/Pack p1/a.wav` }],
  ]

  it.each(cases)('%s', async (_name, setup, expected) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    vi.spyOn(console, 'error').mockImplementation(() => {})
    setup(env.host)
    const store = useDownloadStore()
    store.enqueue(entry('a'))
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(store.queue[0]).toMatchObject(expected)
    if (expected.status === 'error') expect(store.queue[0].savedPath).toBeUndefined()
    await waitFor(() => expect(stored()?.[0]).toEqual(JSON.parse(JSON.stringify(store.queue[0]))))
  })

  it('saves into the pack folder, writes the readme and the tags', async () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date('2024-03-05T23:30:00-05:00')) // already the 6th in UTC
    const store = useDownloadStore()
    store.enqueue(entry('a', 'p1', { packTitle: ' Drums/Vol: 2? ', title: 'Kick: hard' }))
    await waitFor(() => expect(store.activeCount).toBe(0))
    vi.useRealTimers()
    const folder = `${FOLDER}/Drums_Vol_ 2_`
    expect(env.host.called('makeDir')[0].args).toEqual({ path: folder, recursive: true })
    expect(new TextDecoder().decode(env.host.files.get(`${folder}/readme.txt`))).toBe(
      `Сэмплы скачаны с LIRVAT — ${settings.siteUrl}\nПак:  Drums/Vol: 2? \nДата: 2024-03-06\n`,
    )
    expect(env.host.called('download_file')[0].args).toEqual({ url: 'https://cdn.test/a', filename: 'a.wav', destFolder: folder })
    expect(env.host.called('write_audio_metadata')[0].args).toEqual({
      filePath: `${folder}/a.wav`,
      title: 'Kick: hard',
      artist: ' Drums/Vol: 2? ',
      sampleId: 'a',
    })
    expect(store.queue[0]).toMatchObject({ status: 'done', progress: 100, savedPath: `${folder}/a.wav` })
  })

  it('writes one readme per pack folder per run, and again after a restart', async () => {
    let store = useDownloadStore()
    store.enqueueMany([entry('a'), entry('b'), entry('c', 'p2')])
    await waitFor(() => expect(store.activeCount).toBe(0))
    store.enqueue(entry('d'))
    await waitFor(() => expect(store.activeCount).toBe(0))
    const readmes = () => env.host.called('writeFileBytes').map((call) => call.args.path)
    expect(readmes().sort()).toEqual([`${FOLDER}/Pack p1/readme.txt`, `${FOLDER}/Pack p2/readme.txt`])

    store = restart()
    store.enqueue(entry('e'))
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(readmes().filter((path) => path === `${FOLDER}/Pack p1/readme.txt`)).toHaveLength(2)
  })

  it('does not try a failed readme again in the same run', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    env.host.failing.set('writeFileBytes', 'disk full')
    const store = useDownloadStore()
    store.enqueue(entry('a'))
    await waitFor(() => expect(store.activeCount).toBe(0))
    store.enqueue(entry('b'))
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(env.host.called('writeFileBytes')).toHaveLength(1)
  })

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

describe('download folder', () => {
  it('asks once for parallel items and fails each waiting item once when cancelled', async () => {
    localStorage.removeItem(DOWNLOAD_FOLDER_KEY)
    env.host.holdPicker = true
    const store = useDownloadStore()
    store.enqueueMany([entry('a'), entry('b'), entry('c')])
    await settle()
    expect(env.host.called('pickFolder')).toHaveLength(1)
    env.host.answerPicker(null)
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(store.queue.map((item) => item.error)).toEqual([NO_FOLDER, NO_FOLDER, NO_FOLDER])
    expect(env.host.called('pickFolder')).toHaveLength(1)
    expect(store.downloadFolder).toBeNull()
  })

  it('stores a chosen folder that every waiting item then uses', async () => {
    localStorage.removeItem(DOWNLOAD_FOLDER_KEY)
    env.host.holdPicker = true
    const store = useDownloadStore()
    store.enqueueMany([entry('a'), entry('b')])
    await settle()
    env.host.answerPicker(['/picked', '/second'])
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(env.host.called('download_file').map((call) => call.args.destFolder)).toEqual(['/picked/Pack p1', '/picked/Pack p1'])
    expect(localStorage.getItem(DOWNLOAD_FOLDER_KEY)).toBe('/picked')
    expect(env.host.called('pickFolder')).toHaveLength(1)
  })

  it.each([
    ['a chosen folder replaces the stored one', '/new', '/new'],
    ['a cancelled picker keeps the stored one', null, FOLDER],
  ])('%s', async (_name, answer, expected) => {
    env.host.pickerAnswer = answer
    const store = useDownloadStore()
    expect(await store.pickDownloadFolder()).toBe(answer)
    expect(store.downloadFolder).toBe(expected)
    expect(localStorage.getItem(DOWNLOAD_FOLDER_KEY)).toBe(expected)
  })

  it('forgets the folder key when the folder is set to none', () => {
    const store = useDownloadStore()
    store.downloadFolder = null
    expect(localStorage.getItem(DOWNLOAD_FOLDER_KEY)).toBeNull()
  })

  it('asks nothing outside the desktop shell', async () => {
    env.desktop = false
    const store = useDownloadStore()
    expect(await store.pickDownloadFolder()).toBeNull()
    expect(await store.ensureDownloadFolder()).toBeNull()
    expect(env.host.calls).toEqual([])
  })
})

describe('refused links', () => {
  const GATED = 'gated'
  const refusal = { code: 'subscription_required', message: 'Подпишитесь', channel_link: 'https://t.me/c' }

  beforeEach(() => {
    env.link = (sampleId) =>
      sampleId.startsWith(GATED) ? { status: 403, error: { detail: refusal } } : { data: { download_url: `https://cdn.test/${sampleId}` } }
  })

  function explained() {
    const samples = useSampleStore()
    const shown = vi.spyOn(samples, 'showDownloadGate')
    return { samples, shown }
  }

  it('explains a whole pack refused sample by sample once; every item fails with the refusal\'s reason', async () => {
    const { samples, shown } = explained()
    const store = useDownloadStore()
    store.enqueueMany(['1', '2', '3', '4', '5'].map((n) => entry(`${GATED}${n}`, 'pg')))
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(store.queue.map((item) => `${item.status}:${item.error}`)).toEqual(Array(5).fill('error:Подпишитесь'))
    expect(shown).toHaveBeenCalledTimes(1)
    expect(samples.downloadGateError).toMatchObject(refusal)
    expect(env.host.called('download_file')).toEqual([])
  })

  it('sends "Скачать снова" through the queue, and explains the retried item again', async () => {
    const { samples, shown } = explained()
    const store = useDownloadStore()
    store.enqueue(entry(`${GATED}1`, 'pg'))
    await waitFor(() => expect(store.queue[0].status).toBe('error'))
    expect(shown).toHaveBeenCalledTimes(1)

    // Subscribed meanwhile: the retry goes through.
    env.link = (sampleId) => ({ data: { download_url: `https://cdn.test/${sampleId}` } })
    await samples.retryDownloadAfterGate()
    expect(samples.downloadGateError).toBeNull()
    await waitFor(() => expect(store.queue[0].status).toBe('done'))
    expect(store.queue).toHaveLength(1)

    // Refused again on a later retry from the Downloads page: said again.
    env.link = () => ({ status: 403, error: { detail: refusal } })
    store.enqueue(entry(`${GATED}2`, 'pg'))
    await waitFor(() => expect(store.queue[0].status).toBe('error'))
    expect(shown).toHaveBeenCalledTimes(2)
    samples.clearDownloadGateError()
    store.retryItem(store.queue[0])
    await waitFor(() => expect(store.queue[0].status).toBe('error'))
    expect(shown).toHaveBeenCalledTimes(3)
  })

  it('keeps one explanation open: a refusal of another pack meanwhile waits for it to close', async () => {
    const { samples, shown } = explained()
    const store = useDownloadStore()
    store.enqueue(entry(`${GATED}1`, 'pa'))
    await waitFor(() => expect(store.activeCount).toBe(0))
    env.link = () => ({ status: 403, error: { detail: { code: 'telegram_not_linked' } } })
    store.enqueue(entry(`${GATED}2`, 'pb'))
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(shown).toHaveBeenCalledTimes(2)
    expect(samples.downloadGateError?.code).toBe('subscription_required')
    samples.clearDownloadGateError()
    await waitFor(() => expect(samples.downloadGateError?.code).toBe('telegram_not_linked'))
    samples.clearDownloadGateError()
    await new Promise((resolve) => setTimeout(resolve, 400))
    expect(samples.downloadGateError).toBeNull()
  })

  it('explains an item that failed some other way, was retried and then refused', async () => {
    const { samples } = explained()
    const store = useDownloadStore()
    env.link = (sampleId) => (sampleId === 'n1' ? { status: 500, error: { detail: 'down' } } : { status: 403, error: { detail: refusal } })
    store.enqueueMany([entry('n1', 'pg'), entry('n2', 'pg')])
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(store.queue.map((item) => item.error).sort()).toEqual([LINK_FAILED, 'Подпишитесь'])
    samples.clearDownloadGateError()

    env.link = () => ({ status: 403, error: { detail: refusal } })
    store.retryItem(store.queue.find((item) => item.sampleId === 'n1')!)
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(samples.downloadGateError).toMatchObject(refusal)
  })

  it.each([
    ['a failure that is not a refusal', { status: 500, error: { detail: 'down' } }],
    ['an answer without a link', { data: {} }],
  ])('says nothing for %s', async (_name, answer) => {
    env.link = () => answer
    const { shown } = explained()
    const store = useDownloadStore()
    store.enqueue(entry('a'))
    await waitFor(() => expect(store.queue[0].status).toBe('error'))
    expect(shown).not.toHaveBeenCalled()
  })
})

describe('file names in one pack folder', () => {
  it('gives a second sample whose name comes out the same a distinct name', async () => {
    const store = useDownloadStore()
    store.enqueueMany([entry('a', 'p1', { filename: 'Kick.wav' }), entry('b', 'p1', { filename: ' Kick.wav' })])
    await waitFor(() => expect(store.activeCount).toBe(0))
    store.enqueue(entry('c', 'p1', { filename: 'kick.wav' }))
    await waitFor(() => expect(store.activeCount).toBe(0))
    const paths = Object.fromEntries(store.queue.map((item) => [item.sampleId, item.savedPath]))
    // Names are taken in list order, newest first.
    expect(paths).toEqual({ b: `${FOLDER}/Pack p1/Kick.wav`, a: `${FOLDER}/Pack p1/Kick (2).wav`, c: `${FOLDER}/Pack p1/kick (3).wav` })

    // The same sample again replaces its own file.
    store.enqueue(entry('a', 'p1', { filename: 'Kick.wav' }))
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(store.queue[0].savedPath).toBe(paths.a)
  })

  it('names alike samples as before when a run cut off is started again, whichever link answers first', async () => {
    env.host.holdSaves = true
    const slow = (late: string) => (sampleId: string) =>
      new Promise<LinkAnswer>((answer) =>
        setTimeout(() => answer({ data: { download_url: `https://cdn.test/${sampleId}` } }), sampleId === late ? 30 : 0),
      )
    const names = () =>
      Object.fromEntries(env.host.called('download_file').map((call) => [String(call.args.url).slice(-1), call.args.filename]))
    env.link = slow('b')
    useDownloadStore().enqueueMany([entry('a', 'p1', { filename: 'Kick.wav' }), entry('b', 'p1', { filename: 'Kick.wav' })])
    await waitFor(() => expect(env.host.called('download_file')).toHaveLength(2))
    const first = names()

    // Cut off while both are saving: the next run takes them up again.
    env.host.calls = []
    env.link = slow('a')
    restart()
    await waitFor(() => expect(env.host.called('download_file')).toHaveLength(2))
    expect(names()).toEqual(first)
    expect(first).toEqual({ b: 'Kick.wav', a: 'Kick (2).wav' })
  })
})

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

describe('a refused pack retried from its explanation', () => {
  const GATED = 'gated'
  const refusal = { code: 'subscription_required', message: 'Подпишитесь', channel_link: 'https://t.me/c' }
  let subscribed = false
  beforeEach(() => {
    subscribed = false
    env.link = (sampleId) =>
      !subscribed && sampleId.startsWith(GATED)
        ? { status: 403, error: { detail: refusal } }
        : { data: { download_url: `https://cdn.test/${sampleId}` } }
  })
  const six = () => ['1', '2', '3', '4', '5', '6'].map((n) => entry(`${GATED}${n}`, 'pg'))

  it('"Скачать снова" retries every row of the pack that the refusal stopped, and no other', async () => {
    const samples = useSampleStore()
    const store = useDownloadStore()
    store.enqueue(entry('other', 'pg'))
    env.host.failing.set('download_file', 'disk full')
    await waitFor(() => expect(store.queue[0].status).toBe('error'))
    env.host.failing.clear()
    store.enqueueMany(six())
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(samples.downloadGateError).toMatchObject(refusal)

    subscribed = true
    await samples.retryDownloadAfterGate()
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(statuses(store).sort()).toEqual([...six().map((e) => `${e.sampleId}:done`), 'other:error'].sort())
    expect(store.getPackDownloadStatus('pg', 6)).toBe('done')
  })

  it('retries along a row whose refusal came after "Скачать снова" was pressed', async () => {
    const samples = useSampleStore()
    const store = useDownloadStore()
    let answerLate: ((answer: LinkAnswer) => void) | null = null
    const refusedNow = env.link
    env.link = (sampleId) =>
      sampleId === `${GATED}5` && !answerLate ? new Promise((resolve) => (answerLate = resolve)) : refusedNow(sampleId)
    store.enqueueMany(six())
    await waitFor(() => expect(samples.downloadGateError).toMatchObject(refusal))
    subscribed = true
    await samples.retryDownloadAfterGate()
    // The late answer is the refusal of before the subscription.
    answerLate!({ status: 403, error: { detail: refusal } })
    await waitFor(() => expect(statuses(store).sort()).toEqual(six().map((e) => `${e.sampleId}:done`).sort()))
    expect(samples.downloadGateError).toBeNull()
  })

  it('does the same from a second window, and shows a refusal that came while another was open once it closes', async () => {
    const firstApp = createPinia()
    setActivePinia(firstApp)
    const first = useDownloadStore()
    env.pageWindow = true
    const secondApp = createPinia()
    setActivePinia(secondApp)
    const second = useDownloadStore()
    env.pageWindow = false
    onTestFinished(() => {
      useDownloadStore(firstApp).$dispose()
      useDownloadStore(secondApp).$dispose()
    })
    const samples = useSampleStore(secondApp)
    second.enqueueMany(six())
    await waitFor(() => expect(samples.downloadGateError).toMatchObject(refusal))
    await waitFor(() => expect(first.activeCount).toBe(0))
    // Another pack refused meanwhile: it waits for the open explanation.
    env.link = (sampleId) =>
      sampleId === 'late' ? { status: 403, error: { detail: { code: 'telegram_not_linked' } } } : { data: { download_url: `https://cdn.test/${sampleId}` } }
    second.enqueue(entry('late', 'pl'))
    await waitFor(() => expect(first.queue[0]).toMatchObject({ sampleId: 'late', status: 'error' }))
    await settle()
    expect(samples.downloadGateError).toMatchObject(refusal)

    await samples.retryDownloadAfterGate()
    await waitFor(() => expect(first.queue.filter((item) => item.status === 'done')).toHaveLength(6))
    await waitFor(() => expect(samples.downloadGateError?.code).toBe('telegram_not_linked'))
    expect(useSampleStore(firstApp).downloadGateError).toBeNull()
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
