import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import type { SampleRecord } from '@/core/api/types'
import { useSampleStore } from '@/catalogue'
import { FakeHost, settle, waitFor } from '@/test-support/fakeHost'
import { useDownloadStore } from '../downloadStore'
import { DOWNLOAD_FOLDER_KEY } from '../queue'
import type { DownloadQueueItem } from '../types'
import { REVEAL_HINT } from './dragOut'
import { downloadForDragPrompt } from './dragPrompt'
import { useSampleDrag } from './useSampleDrag'

const env = vi.hoisted(() => ({
  desktop: true,
  host: null as unknown as FakeHost,
  link: (sampleId: string): { data?: unknown; error?: unknown; status?: number } => ({ data: { download_url: `https://cdn.test/${sampleId}` } }),
}))

vi.mock('@/core/bridge', async (original) => ({
  ...(await original<typeof import('@/core/bridge')>()),
  get isDesktopShell() {
    return env.desktop
  },
  invoke: (name: string, args: Record<string, unknown>, options?: { body?: Uint8Array }) => env.host.invoke(name, args, options),
}))

vi.mock('@/core/api/client', () => ({
  apiClient: {
    GET: async (path: string, init: { params: { path: { sample_id: string } } }) => {
      const { status = 200, ...answer } = path.endsWith('/download')
        ? env.link(init.params.path.sample_id)
        : { data: { ...kick, id: init.params.path.sample_id } }
      return { ...answer, response: new Response(null, { status }) }
    },
  },
}))

const kick = {
  id: 's1',
  title: 'Kick: hard',
  file_path: 'x/kick.mp3',
  sample_pack: { id: 'p1', title: 'Drums', cover_url: 'data:image/png;base64,AA==' },
} as SampleRecord

function pointer(type: string, x = 0, y = 0, button = 0) {
  return new PointerEvent(type, { clientX: x, clientY: y, button, cancelable: true })
}

function markDownloaded(sampleId = 's1', status: DownloadQueueItem['status'] = 'done') {
  useDownloadStore().queue = [
    { id: `p1-${sampleId}`, sampleId, packId: 'p1', packTitle: 'Drums', title: 'Kick', filename: 'Kick.mp3', status, progress: 100, addedAt: 1, savedPath: `/dl/Drums/Kick.mp3` },
  ]
}

beforeEach(() => {
  env.desktop = true
  env.host = new FakeHost()
  env.link = (sampleId) => ({ data: { download_url: `https://cdn.test/${sampleId}` } })
  localStorage.clear()
  localStorage.setItem(DOWNLOAD_FOLDER_KEY, '/dl')
  setActivePinia(createPinia())
  // Covers come back as a tiny image; drawing needs no real canvas here.
  vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(new Uint8Array([9, 9]), { status: 200 }))
  vi.spyOn(console, 'info').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

describe('long press on a sample not downloaded', () => {
  it.each([
    ['released after 299 ms', 299, true, false],
    ['held 300 ms', 300, false, true],
    ['held 300 ms while it is still queued', 300, false, true, 'queued'],
    ['held 300 ms while it is still downloading', 300, false, true, 'downloading'],
    ['held 300 ms when its download failed', 300, false, true, 'error'],
  ] as const)('%s', (_name, ms, release, opens, status?: DownloadQueueItem['status']) => {
    vi.useFakeTimers()
    if (status) markDownloaded('s1', status)
    const drag = useSampleDrag(() => kick)
    drag.onPointerDown(pointer('pointerdown'))
    vi.advanceTimersByTime(ms)
    if (release) drag.onPointerUp()
    vi.advanceTimersByTime(1000)
    expect(useSampleStore().showDragRequiresDownload).toBe(opens)
    expect(useSampleStore().pendingDragSampleId).toBe(opens ? 's1' : null)
  })

  it.each([
    ['the secondary button', true, 2],
    ['outside the desktop shell', false, 0],
  ])('does nothing for %s', (_name, desktop, button) => {
    vi.useFakeTimers()
    env.desktop = desktop
    const drag = useSampleDrag(() => kick)
    drag.onPointerDown(pointer('pointerdown', 0, 0, button))
    vi.advanceTimersByTime(1000)
    expect(useSampleStore().showDragRequiresDownload).toBe(false)
  })
})

describe('drag of a downloaded sample', () => {
  it.each([
    [7, 0, false],
    [0, 7, false],
    [5, 6, false], // 7.8 px
    [8, 0, true],
    [-6, -6, true], // 8.5 px
  ])('a move by (%d, %d) starts a drag: %s', async (dx, dy, starts) => {
    markDownloaded()
    const drag = useSampleDrag(() => ({ ...kick, sample_pack: { id: 'p1', title: 'Drums', cover_url: null } }) as SampleRecord)
    drag.onPointerDown(pointer('pointerdown', 100, 100))
    const move = pointer('pointermove', 100 + dx, 100 + dy)
    drag.onPointerMove(move)
    expect(drag.dragging.value).toBe(starts)
    expect(move.defaultPrevented).toBe(starts)
    expect(document.querySelector('[data-testid="drag-preview"]') !== null).toBe(starts)
    if (starts) await waitFor(() => expect(drag.busy.value).toBe(false))
    else await settle()
    expect(env.host.called('startFileDrag')).toHaveLength(starts ? 1 : 0)
  })

  it('saves into the pack folder and starts the drag with the composed cover image', async () => {
    markDownloaded()
    vi.spyOn(HTMLImageElement.prototype, 'decode').mockResolvedValue()
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ drawImage: vi.fn() } as unknown as CanvasRenderingContext2D)
    vi.spyOn(HTMLCanvasElement.prototype, 'toBlob').mockImplementation((done) => done(new Blob([new Uint8Array([1, 2])])))
    const drag = useSampleDrag(() => kick)
    drag.onPointerDown(pointer('pointerdown', 0, 0))
    drag.onPointerMove(pointer('pointermove', 10, 0))
    expect(drag.busy.value).toBe(true)
    await waitFor(() => expect(drag.busy.value).toBe(false))

    expect(env.host.called('makeDir')[0].args).toEqual({ path: '/dl/Drums', recursive: true })
    // The queue's own file of this sample is the one saved again.
    expect(env.host.called('download_file')[0].args).toEqual({ url: 'https://cdn.test/s1', filename: 'Kick.mp3', destFolder: '/dl/Drums' })
    const [start] = env.host.called('startFileDrag')
    expect(start.args).toMatchObject({ items: ['/dl/Drums/Kick.mp3'], icon: '/cache/lirvat/p1.png' })
    expect(env.host.files.get('/cache/lirvat/cover_p1.png')).toEqual(new Uint8Array([9, 9]))
    expect(env.host.files.get('/cache/lirvat/p1.png')).toEqual(new Uint8Array([1, 2]))
    expect(document.querySelector('[data-testid="drag-preview"]')).toBeNull()
    expect(env.host.called('write_audio_metadata')).toEqual([])
    expect(env.host.called('writeFileBytes').map((call) => call.args.path)).not.toContain('/dl/Drums/readme.txt')

    // A second drag reuses the cached cover and drag image.
    drag.onPointerUp()
    drag.onPointerDown(pointer('pointerdown', 0, 0))
    drag.onPointerMove(pointer('pointermove', 0, 20))
    await waitFor(() => expect(env.host.called('startFileDrag')).toHaveLength(2))
    expect(fetch).toHaveBeenCalledTimes(1)
    expect(env.host.called('readFileBytes')).toHaveLength(1)
  })

  it.each([
    ['without a cover', { ...kick, sample_pack: { id: 'p1', title: 'Drums', cover_url: null } }, null],
    ['when the cover fetch is refused', kick, new Response('', { status: 404 })],
  ])('uses the transparent image %s', async (_name, sample, answer) => {
    markDownloaded()
    if (answer) vi.mocked(fetch).mockResolvedValue(answer)
    const drag = useSampleDrag(() => sample as SampleRecord)
    drag.onPointerDown(pointer('pointerdown'))
    drag.onPointerMove(pointer('pointermove', 0, 9))
    await waitFor(() => expect(env.host.called('startFileDrag')).toHaveLength(1))
    expect(env.host.called('startFileDrag')[0].args.icon).toBe('/cache/lirvat/invisible-drag-icon.png')
    const png = env.host.files.get('/cache/lirvat/invisible-drag-icon.png')!
    expect([...png.slice(1, 4)].map((c) => String.fromCharCode(c)).join('')).toBe('PNG')
  })

  it('saves through the host default folder and starts no drag without a download folder', async () => {
    markDownloaded()
    useDownloadStore().downloadFolder = null
    const drag = useSampleDrag(() => kick)
    drag.onPointerDown(pointer('pointerdown'))
    drag.onPointerMove(pointer('pointermove', 8, 0))
    await waitFor(() => expect(drag.busy.value).toBe(false))
    expect(env.host.called('download_file').map((call) => call.args)).toEqual([
      { url: 'https://cdn.test/s1', filename: 'Kick_ hard.wav', destFolder: null },
    ])
    expect(env.host.called('startFileDrag')).toEqual([])
    expect(document.querySelector('[data-testid="drag-preview"]')).toBeNull()
  })

  it('reveals the file and shows the hint for 3 s when the drag cannot start', async () => {
    markDownloaded()
    env.host.failing.set('startFileDrag', 'no pointer grab')
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const drag = useSampleDrag(() => ({ ...kick, sample_pack: { id: 'p1', title: 'Drums', cover_url: null } }) as SampleRecord)
    drag.onPointerDown(pointer('pointerdown'))
    drag.onPointerMove(pointer('pointermove', 8, 0))
    for (let i = 0; i < 200 && drag.hint.value === ''; i++) await vi.advanceTimersByTimeAsync(0)
    expect(drag.hint.value).toBe(REVEAL_HINT)
    expect(env.host.called('reveal_in_folder')[0].args).toEqual({ path: '/dl/Drums/Kick.mp3' })
    vi.advanceTimersByTime(2999)
    expect(drag.hint.value).toBe(REVEAL_HINT)
    vi.advanceTimersByTime(1)
    expect(drag.hint.value).toBe('')
  })

  it('ends quietly when no link comes back, keeping the preview until the release', async () => {
    markDownloaded()
    env.link = () => ({ error: { detail: 'no' } })
    const drag = useSampleDrag(() => kick)
    drag.onPointerDown(pointer('pointerdown'))
    drag.onPointerMove(pointer('pointermove', 8, 0))
    await waitFor(() => expect(drag.busy.value).toBe(false))
    expect(env.host.called('download_file')).toEqual([])
    expect(document.querySelector('[data-testid="drag-preview"]')).not.toBeNull()
    document.dispatchEvent(pointer('pointerup'))
    expect(document.querySelector('[data-testid="drag-preview"]')).toBeNull()
    expect(drag.dragging.value).toBe(false)
  })

  it('says why when the service refuses the link, and "Скачать снова" queues the sample', async () => {
    markDownloaded()
    env.link = () => ({ status: 403, error: { detail: { code: 'telegram_not_linked', link: '/profile' } } })
    const drag = useSampleDrag(() => kick)
    drag.onPointerDown(pointer('pointerdown'))
    drag.onPointerMove(pointer('pointermove', 8, 0))
    await waitFor(() => expect(drag.busy.value).toBe(false))
    const samples = useSampleStore()
    expect(samples.downloadGateError).toMatchObject({ code: 'telegram_not_linked', link: '/profile' })
    expect(env.host.called('download_file')).toEqual([])

    // Linked meanwhile: the sample comes again through the queue, into its pack folder.
    env.link = (sampleId) => ({ data: { download_url: `https://cdn.test/${sampleId}` } })
    await samples.retryDownloadAfterGate()
    const downloads = useDownloadStore()
    expect(downloads.queue).toHaveLength(2)
    await waitFor(() => expect(downloads.queue[0].status).toBe('done'))
    expect(env.host.called('download_file')[0].args).toMatchObject({ destFolder: '/dl/Drums' })
  })

  it('never saves over another sample of the pack whose name is the same', async () => {
    useDownloadStore().queue = [
      { id: 'p1-s2', sampleId: 's2', packId: 'p1', packTitle: 'Drums', title: 'x', filename: 'x', status: 'done', progress: 100, addedAt: 2, savedPath: '/dl/Drums/Kick.wav' },
      { id: 'p1-s1', sampleId: 's1', packId: 'p1', packTitle: 'Drums', title: 'x', filename: 'x', status: 'done', progress: 100, addedAt: 1 },
    ]
    const drag = useSampleDrag(() => ({ ...kick, title: 'Kick' }) as SampleRecord)
    drag.onPointerDown(pointer('pointerdown'))
    drag.onPointerMove(pointer('pointermove', 8, 0))
    await waitFor(() => expect(env.host.called('download_file')).toHaveLength(1))
    expect(env.host.called('download_file')[0].args.filename).toBe('Kick (2).wav')
  })

  it('marks the click that ends a drag, and the next plain press clears it', async () => {
    markDownloaded()
    const drag = useSampleDrag(() => kick)
    drag.onPointerDown(pointer('pointerdown'))
    drag.onPointerMove(pointer('pointermove', 9, 0))
    drag.onPointerUp()
    expect(drag.clickEndsDrag()).toBe(true)
    await waitFor(() => expect(env.host.called('reveal_in_folder').length + env.host.called('startFileDrag').length).toBe(1))
    drag.onPointerDown(pointer('pointerdown'))
    drag.onPointerUp()
    expect(drag.clickEndsDrag()).toBe(false)
  })
})

describe('the prompt answer', () => {
  it('queues the remembered sample on the desktop', async () => {
    vi.useFakeTimers()
    const drag = useSampleDrag(() => kick)
    drag.onPointerDown(pointer('pointerdown'))
    vi.advanceTimersByTime(300)
    vi.useRealTimers()
    const browserPath = vi.spyOn(useSampleStore(), 'requestDownload')
    await downloadForDragPrompt()
    expect(useSampleStore().showDragRequiresDownload).toBe(false)
    expect(useDownloadStore().queue[0]).toMatchObject({ id: 'p1-s1', sampleId: 's1', filename: 'Kick_ hard.mp3' })
    expect(browserPath).not.toHaveBeenCalled()
  })

  it('looks the sample up when the prompt came from elsewhere', async () => {
    useSampleStore().showDragRequiresDownloadDialog('s9')
    await downloadForDragPrompt()
    expect(useDownloadStore().queue[0]).toMatchObject({ sampleId: 's9', id: 'p1-s9' })
  })

  it('takes the browser path outside the desktop shell', async () => {
    env.desktop = false
    useSampleStore().showDragRequiresDownloadDialog('s1')
    const browserPath = vi.spyOn(useSampleStore(), 'downloadAndDrag').mockResolvedValue()
    await downloadForDragPrompt()
    expect(browserPath).toHaveBeenCalled()
    expect(useDownloadStore().queue).toEqual([])
  })
})
