import { effectScope } from 'vue'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { SamplePackRecord, SampleRecord } from '@/core/api/types'
import type { DownloadEntry } from '@/downloads'
import { fakeApi, freshFakeApi, type PendingCall } from '@/test-support/fakeApi'
import { settings } from '@/core/settings'
import { channelCheckLine, useMyPackDetail } from './packDetail'
import { proposedTitle, usePackAdditions } from './packAdditions'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())

// PUTs to upload slots go by plain fetch: answered by `putStatus`.
let putStatus = 200
const puts: { url: string; body: unknown; type: string | null }[] = []

let scope: ReturnType<typeof effectScope>
const enqueued: DownloadEntry[][] = []
let downloaded = new Set<string>()

beforeEach(() => {
  freshFakeApi()
  scope = effectScope()
  putStatus = 200
  puts.length = 0
  enqueued.length = 0
  downloaded = new Set()
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      puts.push({ url, body: init.body, type: new Headers(init.headers).get('Content-Type') })
      return new Response(null, { status: putStatus })
    }),
  )
})
afterEach(() => {
  scope.stop()
  vi.unstubAllGlobals()
})

const draft = (extra: Partial<SamplePackRecord> = {}) =>
  ({ id: 'p1', title: 'Pack', description: null, cover_path: 'covers/p1/old', telegram_channel: '@chan', moderation_status: 'draft', ...extra }) as SamplePackRecord

async function opened(pack: SamplePackRecord) {
  const queue = { enqueueMany: (entries: DownloadEntry[]) => enqueued.push(entries), downloadedSampleIds: () => downloaded }
  const d = scope.run(() => useMyPackDetail(() => 'p1', queue))!
  void d.load()
  await fakeApi.current.last().ok(pack)
  return d
}

const calls = (path: string) => fakeApi.current.calls.filter((c: PendingCall) => c.path === path)

describe('reading the pack', () => {
  it.each([
    ['approved', true],
    ['pending', false],
  ])('a %s pack asks for its statistics: %s', async (status, asks) => {
    const d = await opened(draft({ moderation_status: status as SamplePackRecord['moderation_status'] }))
    expect(d.editable.value).toBe(false)
    expect(calls('/api/v1/me/packs/p1/stats')).toHaveLength(asks ? 1 : 0)
    if (asks) await fakeApi.current.last().ok({ total_downloads: 0 })
    expect(d.stats.value).toEqual(asks ? { total_downloads: 0 } : null)
  })

  it('a refused read leaves no pack', async () => {
    const d = scope.run(() => useMyPackDetail(() => 'p1', { enqueueMany: () => undefined, downloadedSampleIds: () => new Set() }))!
    void d.load()
    await fakeApi.current.last().fail(404, { detail: 'Пак не найден' })
    expect([d.pack.value, d.loading.value]).toEqual([null, false])
  })
})

describe('saving', () => {
  it.each([
    ['accepted', 200, 'covers/p1/new'],
    ['refused', 403, 'covers/p1/old'],
  ])('a cover whose PUT is %s sends cover_path %s with the whole form', async (_, status, coverPath) => {
    const d = await opened(draft())
    d.editTitle.value = '  New  '
    d.editDescription.value = '   '
    d.editChannel.value = ''
    const image = new File(['png'], 'c.png', { type: 'image/png' })
    d.newCover.value = image
    putStatus = status
    const saved = d.save()
    await fakeApi.current.last().ok({ upload_url: 'http://s/put', object_key: 'covers/p1/new' })
    const patch = fakeApi.current.last()
    expect(puts).toEqual([{ url: 'http://s/put', body: image, type: 'image/png' }])
    expect(patch.method).toBe('PATCH')
    expect(patch.init.body).toEqual({ title: 'New', description: null, cover_path: coverPath, telegram_channel: null })
    expect(d.newCover.value).toBeNull()
    await patch.ok(draft({ title: 'New', cover_path: coverPath }))
    await saved
    expect([d.pack.value?.cover_path, d.saving.value, d.editTitle.value]).toEqual([coverPath, false, '  New  '])
  })

  it('a lost request still clears the flag', async () => {
    const d = await opened(draft())
    const saved = d.save()
    await fakeApi.current.last().drop()
    await saved
    expect(d.saving.value).toBe(false)
  })
})

describe('channel check before submission', () => {
  const bot = `Добавьте бота ${settings.telegramBotHandle} администратором в канал`
  it.each([
    ['a refusal with detail', (c: PendingCall) => c.fail(422, { detail: 'Некорректное имя' }), 'Некорректное имя', false, false],
    ['a refusal without detail', (c: PendingCall) => c.fail(500), 'Ошибка проверки канала', false, false],
    ['no answer', (c: PendingCall) => c.drop(), 'Ошибка проверки канала', false, false],
    ['cannot verify, with a reason', (c: PendingCall) => c.ok({ can_verify: false, reason: 'Нет прав' }), 'Нет прав', false, false],
    ['cannot verify, no reason', (c: PendingCall) => c.ok({ can_verify: false }), bot, false, false],
    ['can verify', (c: PendingCall) => c.ok({ can_verify: true, channel_normalized: '@chan' }), 'Бот может проверять подписку (@chan)', true, true],
  ])('%s: %s', async (_, answer, text, verified, submitted) => {
    const d = await opened(draft())
    const done = d.submit()
    const check = fakeApi.current.last()
    expect(check.init.params?.query).toEqual({ channel: '@chan' })
    expect(d.canSubmit.value).toBe(false)
    await answer(check)
    expect(channelCheckLine(d.channelCheck.value!)).toEqual({ text, verified })
    expect(calls('/api/v1/me/packs/p1/submit')).toHaveLength(submitted ? 1 : 0)
    if (submitted) {
      await fakeApi.current.last().ok()
      await fakeApi.current.last().ok(draft({ moderation_status: 'pending' }))
    }
    await done
    expect(d.checkingChannel.value || d.submitting.value).toBe(false)
  })

  it('an empty channel skips the check and the pack is read again', async () => {
    const d = await opened(draft({ telegram_channel: null }))
    const done = d.submit()
    expect(fakeApi.current.last().path).toBe('/api/v1/me/packs/p1/submit')
    await fakeApi.current.last().ok()
    await fakeApi.current.last().ok(draft({ moderation_status: 'pending' }))
    await done
    expect(d.editable.value).toBe(false)
  })

  it('the check button falls back to its own texts; typing clears the result', async () => {
    const d = await opened(draft())
    void d.checkChannel()
    await fakeApi.current.last().fail(500)
    expect(d.channelCheck.value?.reason).toBe('Ошибка проверки')
    expect(channelCheckLine({ can_verify: false }).text).toBe('Добавьте бота админом в канал')
    d.editChannel.value = '@chan2'
    expect(d.channelCheck.value).toBeNull()
  })
})

describe('whole-pack download', () => {
  const sample = (extra: Partial<SampleRecord>) => ({ id: 's1', title: 'Kick', file_path: 'samples/u/s1.mp3', ...extra }) as SampleRecord
  it.each([
    ['untitled pack, sample with neither title nor file name', { title: undefined }, sample({ title: undefined as unknown as string }), ['lirvat-pack', 'sample-1', 'sample-1.mp3']],
    ['a FLAC without file name', {}, sample({ file_path: 'samples/u/s1.flac' }), ['Pack', 'Kick', 'Kick.flac']],
    ['its own file name', {}, sample({ filename: 'Kick 01.wav' }), ['Pack', 'Kick', 'Kick 01.wav']],
    ['present but empty values', { title: '' }, sample({ title: '' }), ['', '', '.mp3']],
  ])('%s', async (_, packExtra, one, [packTitle, title, filename]) => {
    const d = await opened(draft({ moderation_status: 'approved', samples: [one], ...packExtra }))
    d.downloadWholePack()
    expect(enqueued).toEqual([[{ id: 'p1-s1', sampleId: 's1', packId: 'p1', packTitle, title, filename }]])
  })

  it.each([
    ['one of three downloaded', ['s2'], ['s1', 's3']],
    ['all downloaded', ['s1', 's2', 's3'], null],
  ])('queues only the samples not downloaded yet: %s', async (_, done, queued) => {
    downloaded = new Set(done)
    const d = await opened(draft({ moderation_status: 'approved', samples: ['s1', 's2', 's3'].map((id) => sample({ id })) }))
    d.downloadWholePack()
    expect(enqueued.map((entries) => entries.map((e) => e.sampleId))).toEqual(queued ? [queued] : [])
  })
})

describe('adding samples', () => {
  it.each([
    ['kick.final.wav', 'kick.final'],
    ['.wav', '.wav'],
    ['Kick', 'Kick'],
    ['Dark Kick 01.WAV', 'Dark Kick 01'],
  ])('%s proposes %s', (name, title) => expect(proposedTitle(name)).toBe(title))

  it('uploads a new file as picked, without tagging, attaches it and refreshes; never twice at once', async () => {
    const added = vi.fn()
    const a = scope.run(() => usePackAdditions(() => 'p1', added))!
    const file = new File(['RIFF'], 'Loop 1.wav', { type: 'audio/wav' })
    a.pickFile(file)
    expect(a.newSampleTitle.value).toBe('Loop 1')
    const first = a.addNew()
    void a.addNew()
    expect(calls('/api/v1/me/samples/upload-url')).toHaveLength(1)
    await fakeApi.current.last().ok({ upload_url: 'http://s/put', object_key: 'samples/u/k' })
    expect(puts[0]).toMatchObject({ body: file, type: 'audio/wav' })
    await fakeApi.current.last().ok({ id: 'new1' })
    expect(calls('/api/v1/me/samples')[0].init.body).toEqual({
      title: 'Loop 1',
      file_path: 'samples/u/k',
      sample_type: 'loop',
      detect_key: true,
      tag_with_lite_tagger: false,
      lite_tag_global_thresh: 0.35,
    })
    await fakeApi.current.last().ok({ attached: 1 })
    await first
    expect(calls('/api/v1/me/packs/p1/samples')[0].init.body).toEqual({ sample_ids: ['new1'] })
    expect([a.newSampleFile.value, a.newSampleTitle.value, added.mock.calls.length, a.addingNew.value]).toEqual([null, '', 1, false])
  })

  it('keeps the file and title when the PUT is refused, without retry', async () => {
    const a = scope.run(() => usePackAdditions(() => 'p1', () => undefined))!
    a.pickFile(new File(['x'], 'a.wav'))
    putStatus = 403
    const done = a.addNew()
    await fakeApi.current.last().ok({ upload_url: 'http://s/put', object_key: 'samples/u/k' })
    await done
    expect([a.newSampleTitle.value, !!a.newSampleFile.value, a.addingNew.value, puts.length]).toEqual(['a', true, false, 1])
    expect(calls('/api/v1/me/samples')).toHaveLength(0)
  })

  it('"Показать мои сэмплы" loads again only after a load that brought none', async () => {
    const a = scope.run(() => usePackAdditions(() => 'p1', () => undefined))!
    void a.showMine()
    expect(fakeApi.current.last().init.params?.query).toEqual({ limit: 100 })
    await fakeApi.current.last().ok({ items: [], total: 0 })
    void a.showMine()
    await fakeApi.current.last().ok({ items: [{ id: 'm1', title: 'M', sample_type: 'loop' }], total: 1 })
    void a.showMine()
    expect(calls('/api/v1/me/samples')).toHaveLength(2)
  })

  it('adds the ticked samples once, clearing the ticks only when accepted', async () => {
    const added = vi.fn()
    const a = scope.run(() => usePackAdditions(() => 'p1', added))!
    a.toggle('m1', true)
    a.toggle('m2', true)
    void a.addSelected()
    void a.addSelected()
    expect(calls('/api/v1/me/packs/p1/samples')).toHaveLength(1)
    await fakeApi.current.last().fail(404)
    expect([[...a.selectedIds.value], added.mock.calls.length]).toEqual([['m1', 'm2'], 0])
    void a.addSelected()
    expect(fakeApi.current.last().init.body).toEqual({ sample_ids: ['m1', 'm2'] })
    await fakeApi.current.last().ok({ attached: 2 })
    expect([a.selectedIds.value.size, added.mock.calls.length, a.addingSelected.value]).toEqual([0, 1, false])
  })
})
