import { describe, expect, it, vi } from 'vitest'
import { watch } from 'vue'
import { settings } from '@/core/settings'
import { FakeHost, settle, waitFor } from '@/test-support/fakeHost'
import { fakeDownloadWorld, type FakeLinkAnswer as LinkAnswer } from '@/test-support/fakeDownloadWorld'
import { FOLDER, entry, restart, stored, statuses, useFreshDownloadWorld } from '@/test-support/downloadQueueFixture'
import { LINK_FAILED, NO_FOLDER, SAVE_FAILED, useDownloadStore } from './downloadStore'
import { RequestTimeout } from '@/core/api/timeLimit'
import { DOWNLOAD_FOLDER_KEY, QUEUE_PERSIST_KEY } from './queue'
import type { DownloadQueueItem } from './types'

vi.mock('@/core/bridge', async () => (await import('@/test-support/fakeDownloadWorld')).fakeBridgeModule)
vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeDownloadWorld')).fakeApiClientModule)

const env = fakeDownloadWorld
useFreshDownloadWorld()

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

  it('goes on past a row whose link request ran out of time: the rest of its group and the next group are saved', async () => {
    env.link = (sampleId) => {
      if (sampleId === 'd') return Promise.reject(new RequestTimeout('/api/v1/samples/{sample_id}/download', 30))
      return { data: { download_url: `https://cdn.test/${sampleId}` } }
    }
    const store = useDownloadStore()
    store.enqueueMany(['a', 'b', 'c', 'd', 'e'].map((id) => entry(id)))
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(statuses(store)).toEqual(['e:done', 'd:error', 'c:done', 'b:done', 'a:done'])
    expect(store.queue[1].error).toBe(LINK_FAILED)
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
      'link request unanswered within its time limit',
      () =>
        (env.link = () => {
          throw new RequestTimeout('/api/v1/samples/{sample_id}/download', 30)
        }),
      { status: 'error', error: LINK_FAILED },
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
