import { effectScope } from 'vue'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { SampleRecord, TagRecord } from '@/core/api/types'
import { fakeApi, freshFakeApi, type PendingCall } from '@/test-support/fakeApi'
import { useMyPackWizard } from './myPackWizard'
import { thresholdHint } from './texts'
import { filesLabel } from './uploadRows'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())
vi.mock('@/creator/prepare', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/creator/prepare')>()),
  reencodeWavTo44100: vi.fn(async (file: File) => file),
  convertImageToWebp: vi.fn(async () => new Blob(['RIFF....WEBP'], { type: 'image/webp' })),
}))

const prepare = await import('@/creator/prepare')

// PUTs to upload slots go by plain fetch: answered by `putStatus`.
let putStatus: (url: string) => number
const puts: string[] = []

const tag = (id: number, name = `tag${id}`, category: TagRecord['category'] = 'genre'): TagRecord => ({ id, name, category })
const sample = (id: string, tags: TagRecord[] = [], processing_status: SampleRecord['processing_status'] = 'ready') =>
  ({ id, title: id, file_path: `${id}.wav`, stream_url: '', duration_seconds: 1, sample_type: 'loop', is_favorite: false, tags, processing_status }) as SampleRecord
const page = <T>(items: T[], total = items.length) => ({ items, total, page: 1, limit: 100, total_pages: 1 })
const file = (name: string, size = 10, type = 'audio/wav') => new File([new Uint8Array(size)], name, { type })

let scope: ReturnType<typeof effectScope>
let submitted: ReturnType<typeof vi.fn<() => void>>

function wizard() {
  submitted = vi.fn<() => void>()
  return scope.run(() => useMyPackWizard({ onSubmitted: submitted }))!
}

async function flush() {
  for (let i = 0; i < 20; i++) await Promise.resolve()
}

const open = (path?: string) => fakeApi.current.open(path)
const query = (call: PendingCall) => call.init.params?.query

/** Answers every call as it comes, until `until` settles. */
async function serve(until: Promise<unknown>, answer: (call: PendingCall) => Promise<void>) {
  let done = false
  void until.finally(() => (done = true))
  while (!done) {
    await flush()
    const next = fakeApi.current.open()[0]
    if (next) await answer(next)
  }
}

beforeEach(() => {
  freshFakeApi()
  vi.clearAllMocks()
  scope = effectScope()
  puts.length = 0
  putStatus = () => 200
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      puts.push(url)
      return new Response(null, { status: putStatus(url) })
    }),
  )
})

afterEach(() => {
  scope.stop()
  vi.unstubAllGlobals()
  vi.useRealTimers()
})

describe('opening with a pack', () => {
  it.each([
    ['a pack with samples', (c: PendingCall) => c.ok(page([sample('a')], 1)), 3],
    ['an empty pack', (c: PendingCall) => c.ok(page([], 0)), 2],
    ['a refused read', (c: PendingCall) => c.fail(404, { detail: 'nope' }), 2],
  ])('%s opens step %i', async (_, answer, step) => {
    const w = wizard()
    const opening = w.open('pack-9')
    expect(w.step.value).toBe(1)
    expect(query(fakeApi.current.last())).toEqual({ pack_id: 'pack-9', limit: 1 })
    await answer(fakeApi.current.last())
    await opening
    expect(w.step.value).toBe(step)
    expect(w.canGoOn.value).toBe(true)
    expect(open('/api/v1/me/samples')).toHaveLength(step === 3 ? 1 : 0)
  })
})

describe('step 1', () => {
  it('channel check: a reply, a refusal with and without detail, no answer', async () => {
    const w = wizard()
    w.channel.value = '  @chan  '
    for (const [answer, expected] of [
      [(c: PendingCall) => c.ok({ can_verify: true, channel_normalized: '@chan' }), { can_verify: true, channel_normalized: '@chan' }],
      [(c: PendingCall) => c.ok({ reason: 'нет прав' }), { can_verify: false, reason: 'нет прав' }],
      [(c: PendingCall) => c.fail(422, { detail: '<b>плохо</b>' }), { can_verify: false, reason: '<b>плохо</b>' }],
      [(c: PendingCall) => c.fail(500, {}), { can_verify: false, reason: 'Ошибка проверки' }],
    ] as const) {
      const checking = w.checkChannel()
      expect(w.checkingChannel.value).toBe(true)
      expect(query(fakeApi.current.last())).toEqual({ channel: '@chan' })
      await answer(fakeApi.current.last())
      await checking
      expect(w.checkingChannel.value).toBe(false)
      expect(w.channelCheck.value).toMatchObject(expected)
    }
    const dropped = w.checkChannel()
    await fakeApi.current.last().drop()
    await dropped
    expect(w.checkingChannel.value).toBe(false)
  })

  it('translation sends the untrimmed description and keeps it on failure', async () => {
    const w = wizard()
    w.description.value = '  Dark trap loops \n'
    let running = w.translateDescription()
    const body = fakeApi.current.last().init.body as { model: string; temperature: number; max_tokens: number; messages: { role: string; content: string }[] }
    expect(body).toMatchObject({ model: 'openai/gpt-4o-mini', temperature: 0.3, max_tokens: 300 })
    expect(body.messages[1].content.endsWith('\n\n  Dark trap loops \n')).toBe(true)
    await fakeApi.current.last().drop()
    await running
    expect([w.description.value, w.translating.value]).toEqual(['  Dark trap loops \n', false])

    running = w.translateDescription()
    await fakeApi.current.last().ok({ choices: [{ message: { content: '  Тёмные лупы.  ' } }] })
    await running
    expect(w.description.value).toBe('Тёмные лупы.')
  })

  it('creation leaves out an empty channel and stays on step 1 when refused', async () => {
    const w = wizard()
    w.title.value = '   '
    await w.createPack()
    expect(fakeApi.current.calls).toHaveLength(0)

    w.title.value = ' Pack '
    w.channel.value = '  '
    const creating = w.createPack()
    expect(fakeApi.current.last().init.body).toEqual({ title: 'Pack', description: null })
    await fakeApi.current.last().fail(422, { detail: 'bad' })
    await creating
    expect([w.step.value, w.creating.value, w.packId.value]).toEqual([1, false, null])
  })

  it.each([
    ['the conversion fails', () => vi.mocked(prepare.convertImageToWebp).mockRejectedValueOnce(new Error('WebP failed')), 200, 0],
    ['the PUT is refused', () => undefined, 403, 1],
    ['all goes well', () => undefined, 200, 1],
  ])('cover: when %s the wizard goes on to step 2', async (what, arrange, status, slotRequests) => {
    arrange()
    putStatus = () => status
    const w = wizard()
    w.title.value = 'P'
    w.setCover(file('c.png', 5, 'image/png'))
    const creating = w.createPack()
    await serve(creating, async (c) => {
      if (c.path === '/api/v1/me/packs') return c.ok({ id: 'p1' })
      if (c.path.endsWith('/cover/upload-url')) return c.ok({ upload_url: 'http://s/put', object_key: 'covers/p1/x' })
      return c.ok({})
    })
    const patches = fakeApi.current.calls.filter((c) => c.method === 'PATCH')
    expect(fakeApi.current.calls.filter((c) => c.path.endsWith('/cover/upload-url'))).toHaveLength(slotRequests)
    expect(patches.map((c) => c.init.body)).toEqual(what === 'all goes well' ? [{ cover_path: 'covers/p1/x' }] : [])
    expect(w.step.value).toBe(2)
  })

  it('releases the preview address when the cover changes and when the page goes', () => {
    const revoke = vi.spyOn(URL, 'revokeObjectURL')
    const w = wizard()
    w.setCover(file('a.png'))
    const first = w.coverPreview.value
    w.setCover(file('b.png'))
    expect(revoke).toHaveBeenLastCalledWith(first)
    const second = w.coverPreview.value
    scope.stop()
    expect(revoke).toHaveBeenLastCalledWith(second)
  })
})

describe('step 2', () => {
  async function created() {
    const w = wizard()
    w.title.value = 'P'
    const creating = w.createPack()
    await fakeApi.current.last().ok({ id: 'p1' })
    await creating
    return w
  }

  it('skips files already listed by name and size, not within one batch', async () => {
    const w = await created()
    w.addFiles([file('a.wav', 10), file('a.wav', 10), file('b.wav', 10)])
    w.addFiles([file('a.wav', 10), file('a.wav', 11), file('b.wav', 10)])
    expect(w.upload.rows.map((r) => [r.id, r.file.name, r.file.size])).toEqual([
      [0, 'a.wav', 10],
      [1, 'a.wav', 10],
      [2, 'b.wav', 10],
      [3, 'a.wav', 11],
    ])
  })

  it("a folder's name fills only an empty title", async () => {
    const w = wizard()
    const inFolder = (name: string) => Object.defineProperty(file(name), 'webkitRelativePath', { value: `Drums/${name}` })
    w.addFiles([inFolder('k.wav')], true)
    expect(w.title.value).toBe('Drums')
    w.title.value = 'Mine'
    w.addFiles([inFolder('s.wav')], true)
    expect(w.title.value).toBe('Mine')
  })

  it('a PUT refused three times fails the row with "S3: 403" and the next row starts at once', async () => {
    const w = await created()
    putStatus = (url) => (url.includes('bad') ? 403 : 200)
    w.addFiles([file('bad kick.wav'), file('Good Loop.wav', 20, '')])
    let slot = 0
    const run = w.uploadQueuedRows()
    expect(w.upload.rows[0]).toMatchObject({ status: 'uploading', message: 'Загрузка…' })
    await serve(run, async (c) => {
      if (c.path === '/api/v1/me/samples/upload-url') {
        const which = w.upload.rows[0].status === 'uploading' ? 'bad' : 'good'
        return c.ok({ upload_url: `http://s/${which}/${slot++}`, object_key: `samples/u/${slot}` })
      }
      if (c.path === '/api/v1/me/samples') return c.ok({ id: 's1' })
      return c.fail(500, {})
    })
    expect(puts).toEqual(['http://s/bad/0', 'http://s/bad/1', 'http://s/bad/2', 'http://s/good/3'])
    expect(w.upload.rows.map((r) => [r.status, r.message, r.sampleId])).toEqual([
      ['error', 'S3: 403', null],
      ['done', 'Загружен', 's1'],
    ])
    const create = fakeApi.current.calls.find((c) => c.path === '/api/v1/me/samples')!
    expect(create.init.body).toEqual({
      title: 'Good_Loop',
      file_path: 'samples/u/4',
      sample_type: 'loop',
      detect_key: true,
      tag_with_lite_tagger: true,
      lite_tag_pack_id: 'p1',
      lite_tag_global_thresh: 0.35,
    })
    const attach = fakeApi.current.calls.find((c) => c.path === '/api/v1/me/packs/p1/samples')!
    expect(attach.init.body).toEqual({ sample_ids: ['s1'] })
    expect(vi.mocked(fetch).mock.calls[3][1]?.headers).toEqual({ 'Content-Type': 'audio/wav' })
    expect(w.upload.percent.value).toBe(50)
  })

  it.each([
    ['no slot', 'Ошибка получения URL', (c: PendingCall) => (c.path.endsWith('upload-url') ? c.fail(500) : c.ok({ id: 'x' }))],
    ['a refused sample with detail', 'один, два', (c: PendingCall) => (c.path.endsWith('upload-url') ? slotOk(c) : c.fail(422, { detail: ['один', 'два'] }))],
    ['a refused sample', 'Ошибка создания семпла', (c: PendingCall) => (c.path.endsWith('upload-url') ? slotOk(c) : c.empty(500))],
    ['no answer', 'Failed to fetch', (c: PendingCall) => c.drop()],
  ])('a row failing with %s shows "%s"', async (_, message, answer) => {
    const w = await created()
    w.addFiles([file('a.wav')])
    await serve(w.uploadQueuedRows(), answer)
    expect(w.upload.rows[0]).toMatchObject({ status: 'error', message })
    expect(fakeApi.current.calls.filter((c) => c.path.endsWith('upload-url'))).toHaveLength(3)
  })

  it('rows added during and after a run stay queued, and the go-on button waits for their removal', async () => {
    const w = await created()
    w.addFiles([file('a.wav')])
    const run = w.uploadQueuedRows()
    w.addFiles([file('b.wav')])
    void w.uploadQueuedRows()
    await serve(run, (c) => (c.path.endsWith('upload-url') ? slotOk(c) : c.ok({ id: 'a' })))
    expect(w.upload.rows.map((r) => r.status)).toEqual(['done', 'queued'])
    expect(w.upload.state.uploadStarted).toBe(true)
    expect(w.canGoOn.value).toBe(false)
    w.goOn()
    expect(w.step.value).toBe(2)
    w.upload.remove(w.upload.rows[1].id)
    expect(w.canGoOn.value).toBe(true)
  })

  it('re-encodes each file just before its own upload', async () => {
    const w = await created()
    w.addFiles([file('a.wav'), file('b.wav')])
    const run = w.uploadQueuedRows()
    await flush()
    expect(vi.mocked(prepare.reencodeWavTo44100).mock.calls.map(([f]) => f.name)).toEqual(['a.wav'])
    await serve(run, (c) => (c.path.endsWith('upload-url') ? slotOk(c) : c.ok({ id: 'a' })))
    expect(vi.mocked(prepare.reencodeWavTo44100).mock.calls.map(([f]) => f.name)).toEqual(['a.wav', 'b.wav'])
  })
})

const slotOk = (c: PendingCall) => c.ok({ upload_url: 'http://s/put', object_key: 'samples/u/k' })

describe('step 3', () => {
  async function onStep3(first: ReturnType<typeof page<SampleRecord>>) {
    const w = wizard()
    const opening = w.open('p1')
    await fakeApi.current.last().ok(page([], first.total))
    await opening
    await fakeApi.current.last().ok(first)
    return w
  }

  it('250 samples: 100 shown, then pages 2 and 3 as the end comes into view; tags merged in first-seen order', async () => {
    const items = Array.from({ length: 250 }, (_, i) => sample(`s${i}`, [tag(i % 3), tag(5)]))
    const w = await onStep3({ ...page(items.slice(0, 100), 250) })
    expect([w.list.samples.value.length, w.list.total.value]).toEqual([100, 250])
    expect(w.list.packTags.value.map((t) => t.id)).toEqual([0, 5, 1, 2])
    for (const n of [2, 3]) {
      const more = w.list.loadMore()
      void w.list.loadMore()
      expect(open('/api/v1/me/samples')).toHaveLength(1)
      expect(query(fakeApi.current.last())).toEqual({ pack_id: 'p1', limit: 100, page: n })
      await fakeApi.current.last().ok(page(items.slice((n - 1) * 100, n * 100), 250))
      await more
    }
    expect(w.list.samples.value).toHaveLength(250)
    await w.list.loadMore()
    expect(open()).toHaveLength(0)
  })

  it('a reload outdates a load-more asked before it', async () => {
    const w = await onStep3(page([sample('a')], 2))
    const more = w.list.loadMore()
    const reload = w.list.load()
    await fakeApi.current.calls.at(-1)!.ok(page([sample('fresh')], 2))
    await reload
    await fakeApi.current.calls.at(-2)!.ok(page([sample('late')], 2))
    await more
    expect(w.list.samples.value.map((s) => s.id)).toEqual(['fresh'])
    expect([w.list.loadingSamples.value, w.list.loadingMore.value]).toEqual([false, false])
  })

  it('re-reads the shown pages every 4 s while processing, and stops when ready or when the page goes', async () => {
    vi.useFakeTimers()
    const w = await onStep3(page([sample('a', [], 'processing_tags'), sample('b')], 2))
    await vi.advanceTimersByTimeAsync(3999)
    expect(open()).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(query(fakeApi.current.last())).toEqual({ pack_id: 'p1', limit: 100, page: 1 })
    await vi.advanceTimersByTimeAsync(8000)
    expect(open()).toHaveLength(1)
    await fakeApi.current.last().ok(page([sample('a', [tag(1)], 'processing_tags'), sample('new')], 3))
    expect(w.list.samples.value.map((s) => s.id)).toEqual(['a', 'b'])
    expect(w.list.total.value).toBe(3)
    expect(w.list.packTags.value).toEqual([])

    await vi.advanceTimersByTimeAsync(4000)
    await fakeApi.current.last().ok(page([sample('a'), sample('b')], 2))
    await vi.advanceTimersByTimeAsync(20000)
    expect(open()).toHaveLength(0)

    // Processing again; the page goes while a refresh is in flight.
    w.list.samples.value = [sample('a', [], 'processing_metadata')]
    await vi.advanceTimersByTimeAsync(4000)
    expect(open()).toHaveLength(1)
    scope.stop()
    await fakeApi.current.last().ok(page([sample('a', [], 'processing_metadata')], 1))
    await vi.advanceTimersByTimeAsync(20000)
    expect(open()).toHaveLength(0)
  })

  it('tag search: 280 ms after the last change, filtered among 30, the newest query wins', async () => {
    vi.useFakeTimers()
    const w = await onStep3(page([sample('a')], 1))
    const tags = Array.from({ length: 30 }, (_, i) => tag(i, i === 25 ? 'Dark Trap' : `t${i}`))
    const s = w.tagSearch
    s.tagQuery.value = 'da'
    await vi.advanceTimersByTimeAsync(200)
    s.tagQuery.value = 'DARK'
    await vi.advanceTimersByTimeAsync(279)
    expect(open('/api/v1/tags')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(query(fakeApi.current.last())).toEqual({ limit: 30 })
    const older = fakeApi.current.last()
    s.tagQuery.value = ''
    await vi.advanceTimersByTimeAsync(280)
    await fakeApi.current.last().ok(page(tags))
    await older.ok(page(tags))
    expect(s.tagResults.value).toHaveLength(20)
    expect([s.tagListOpen.value, s.searchingTags.value]).toEqual([true, false])

    s.tagQuery.value = 'dark'
    await vi.advanceTimersByTimeAsync(280)
    await fakeApi.current.last().ok(page(tags))
    expect(s.tagResults.value.map((t) => t.name)).toEqual(['Dark Trap'])

    // Choosing closes the list, clears the field, and the list of 20 opens again 280 ms later.
    w.chooseTag(tags[25])
    expect([s.tagListOpen.value, s.tagQuery.value, w.tagEdits.addingTagId.value]).toEqual([false, '', 25])
    w.chooseTag(tags[3])
    expect(open('/api/v1/me/packs/p1/tags/3')).toHaveLength(0)
    await fakeApi.current.last().ok(null)
    expect(w.list.packTags.value.map((t) => t.id)).toEqual([25])
    await vi.advanceTimersByTimeAsync(280)
    await fakeApi.current.last().ok(page(tags))
    expect([s.tagListOpen.value, s.tagResults.value.length]).toEqual([true, 20])
  })

  it('a refused tag change leaves the chips; an accepted removal drops the chip', async () => {
    const w = await onStep3(page([sample('a', [tag(1), tag(2)])], 1))
    let change: Promise<unknown> = w.tagEdits.removeTag(tag(1))
    expect(w.tagEdits.removingTagId.value).toBe(1)
    await fakeApi.current.last().fail(403, { detail: 'no' })
    await change
    expect(w.list.packTags.value.map((t) => t.id)).toEqual([1, 2])
    change = w.tagEdits.removeTag(tag(1))
    await fakeApi.current.last().ok(null)
    await change
    expect([w.list.packTags.value.map((t) => t.id), w.tagEdits.removingTagId.value]).toEqual([[2], null])
    change = w.tagEdits.addTag(tag(9))
    await fakeApi.current.last().drop()
    await change
    expect([w.list.packTags.value.map((t) => t.id), w.tagEdits.addingTagId.value]).toEqual([[2], null])
  })

  it('recalculation sends the threshold; submission goes on only when accepted, once at a time', async () => {
    const w = await onStep3(page([sample('a')], 1))
    w.threshold.value = 0.6
    const recalc = w.recalculatePackTags()
    expect(query(fakeApi.current.last())).toEqual({ global_thresh: 0.6 })
    await fakeApi.current.last().drop()
    await recalc
    expect(w.recalculating.value).toBe(false)

    let submit = w.submitForModeration()
    void w.submitForModeration()
    expect(open('/api/v1/me/packs/p1/submit')).toHaveLength(1)
    expect(w.submitting.value).toBe(true)
    await fakeApi.current.last().fail(409, { detail: 'уже' })
    await submit
    expect([submitted.mock.calls.length, w.submitting.value, w.step.value]).toEqual([0, false, 3])
    submit = w.submitForModeration()
    await fakeApi.current.last().ok(null)
    await submit
    expect(submitted).toHaveBeenCalledOnce()
  })
})

describe('slider hint', () => {
  it.each([
    [0.2, 'Много тегов, выше шум'],
    [0.1 + 0.05 * 3, 'Баланс'],
    [0.25, 'Баланс'],
    [0.6, 'Баланс'],
    [0.1 + 0.05 * 10, 'Баланс'],
    [0.65, 'Мало тегов, выше точность'],
  ])('at %d reads "%s"', (value, hint) => {
    expect(thresholdHint(value)).toBe(hint)
  })
})

describe('file count', () => {
  // The system's rule: 1, 2 to 4, any other number (so 21 and 22 take the third form).
  it.each([
    [0, '0 файлов'],
    [1, '1 файл'],
    [2, '2 файла'],
    [4, '4 файла'],
    [5, '5 файлов'],
    [11, '11 файлов'],
    [21, '21 файлов'],
    [22, '22 файлов'],
    [101, '101 файлов'],
  ])('%i reads "%s"', (count, text) => expect(filesLabel(count)).toBe(text))
})
