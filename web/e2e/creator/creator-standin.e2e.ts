// The stand-in's authors' area, as the upload wizard and the pack pages
// lean on it: roles and ownership, where uploaded objects may live, new
// samples and their processing, tags over a pack, submission, the channel
// check and the chat proxy.
import { beforeEach, describe, expect, it } from 'vitest'
import { apiAs, putBytes, standin, standinUrl, type ApiCall } from '../support/harness'
import { makeWav } from '../../../tests/fixtures/media.mjs'

beforeEach(() => standin.reset())

/** Uploads bytes as a new sample of the caller; returns the created sample. */
async function newSample(call: ApiCall, bytes: Buffer, extra: object = {}) {
  const slot = (await call('POST', '/api/v1/me/samples/upload-url')).body
  expect(await putBytes(slot.upload_url, bytes)).toBe(200)
  const created = await call('POST', '/api/v1/me/samples', {
    title: 'Kick_01',
    file_path: slot.object_key,
    sample_type: 'one_shot',
    detect_key: true,
    tag_with_lite_tagger: true,
    lite_tag_global_thresh: 0.35,
    ...extra,
  })
  expect(created.status).toBe(200)
  return created.body
}

describe('who may use the authors area', () => {
  it.each([
    [null, 401],
    ['user', 403],
    ['moderator', 403],
    ['artist', 200],
    ['partner', 200],
    ['admin', 200],
  ] as const)('%s creating a pack gets %i', async (who, status) => {
    const call = await apiAs(who)
    expect((await call('POST', '/api/v1/me/packs', { title: 'Новый' })).status).toBe(status)
  })

  it.each([
    ['PATCH', '/api/v1/me/packs/pack-4', { title: 'Чужой' }],
    ['POST', '/api/v1/me/packs/pack-4/cover/upload-url', undefined],
    ['POST', '/api/v1/me/packs/pack-4/tags/1', undefined],
    ['POST', '/api/v1/me/packs/pack-4/submit', undefined],
    ['POST', '/api/v1/me/packs/pack-4/samples', { sample_ids: [] }],
  ])("%s %s on another author's pack is 404", async (method, path, body) => {
    const call = await apiAs('artist')
    expect((await call(method, path, body)).status).toBe(404)
  })
})

describe('packs', () => {
  it('creates a draft, the channel absent or empty stored as none', async () => {
    const call = await apiAs('artist')
    const plain = await call('POST', '/api/v1/me/packs', { title: '  Dark Trap  ', description: null })
    expect(plain.body).toMatchObject({ title: 'Dark Trap', moderation_status: 'draft', telegram_channel: null, created_by: 'u-artist' })
    const blank = await call('POST', '/api/v1/me/packs', { title: 'x', telegram_channel: '  ' })
    expect(blank.body.telegram_channel).toBeNull()
    expect((await call('POST', '/api/v1/me/packs', { title: '   ' })).status).toBe(422)
  })

  it('takes a cover only from its own cover space and only once uploaded', async () => {
    const call = await apiAs('artist')
    const pack = (await call('POST', '/api/v1/me/packs', { title: 'P' })).body
    const slot = (await call('POST', `/api/v1/me/packs/${pack.id}/cover/upload-url`)).body
    expect(slot.object_key.startsWith(`covers/${pack.id}/`)).toBe(true)

    const before = await call('PATCH', `/api/v1/me/packs/${pack.id}`, { cover_path: slot.object_key })
    expect(before).toMatchObject({ status: 400, body: { detail: expect.any(String) } })
    for (const key of ['covers/pack-1.svg', 'samples/smp-01.wav', `covers/${pack.id}/../pack-1.svg`]) {
      expect((await call('PATCH', `/api/v1/me/packs/${pack.id}`, { cover_path: key })).status).toBe(400)
    }

    expect(await putBytes(slot.upload_url, 'RIFF0000WEBP', 'image/webp')).toBe(200)
    const after = await call('PATCH', `/api/v1/me/packs/${pack.id}`, { cover_path: slot.object_key })
    expect(after.body).toMatchObject({ cover_path: slot.object_key, cover_url: expect.stringContaining(slot.object_key) })
  })

  it.each([
    ['pack-3', 'draft', 200, 'pending'],
    ['pack-6', 'rejected', 200, 'pending'],
    ['pack-1', 'approved', 409, 'approved'],
  ])('submits %s (%s) with %i', async (packId, _, status, after) => {
    const call = await apiAs('artist')
    expect((await call('POST', `/api/v1/me/packs/${packId}/submit`)).status).toBe(status)
    expect((await call('GET', `/api/v1/sample-packs/${packId}`)).body.moderation_status).toBe(after)
  })

  it('refuses a second submission', async () => {
    const call = await apiAs('artist')
    await call('POST', '/api/v1/me/packs/pack-3/submit')
    expect((await call('POST', '/api/v1/me/packs/pack-3/submit')).status).toBe(409)
  })
})

describe('samples', () => {
  it('a new WAV sample: real extension, peaks, duration, processing until ready, tagged', async () => {
    await standin.config({ processingMs: 150 })
    const call = await apiAs('artist')
    const sample = await newSample(call, makeWav({ rate: 48000, bits: 24, frames: 24000 }))
    expect(sample.file_path).toMatch(/^samples\/u-artist\/\w+\.wav$/)
    expect(sample).toMatchObject({ title: 'Kick_01', duration_seconds: 0.5, processing_status: 'processing_metadata_and_tags', tags: [] })
    expect(sample.waveform_peaks.length).toBeGreaterThan(10)
    expect(Math.max(...sample.waveform_peaks)).toBeCloseTo(0.5, 2)

    const stored = await fetch(standinUrl(`/__test/objects/${sample.file_path}`))
    expect(stored.status).toBe(200)

    await new Promise((r) => setTimeout(r, 300))
    const mine = (await call('GET', '/api/v1/me/samples?limit=100')).body.items
    const ready = mine.find((s: { id: string }) => s.id === sample.id)
    expect(ready.processing_status).toBe('ready')
    expect(ready.tags.length).toBe(3)
  })

  it.each([
    ['ID3', Buffer.from('ID3\x04\x00\x00\x00\x00\x00\x00', 'latin1'), 'mp3'],
    ['fLaC', Buffer.from('fLaC\x00\x00\x00\x22', 'latin1'), 'flac'],
    ['OggS', Buffer.from('OggS\x00\x02\x00\x00', 'latin1'), 'ogg'],
  ])('a file starting %s gets the extension %s', async (_, bytes, ext) => {
    const sample = await newSample(await apiAs('artist'), bytes)
    expect(sample.file_path.endsWith(`.${ext}`)).toBe(true)
    expect(sample.waveform_peaks).toEqual([])
  })

  it('refuses keys outside the own sample space and files that are not audio', async () => {
    const call = await apiAs('artist')
    const partnerSlot = (await (await apiAs('partner'))('POST', '/api/v1/me/samples/upload-url')).body
    await putBytes(partnerSlot.upload_url, makeWav({ rate: 44100, bits: 16, frames: 10 }))
    const body = { title: 't', sample_type: 'loop' }
    for (const key of [partnerSlot.object_key, 'samples/pack-1/smp-03.wav', 'covers/pack-1.svg']) {
      const refused = await call('POST', '/api/v1/me/samples', { ...body, file_path: key })
      expect(refused).toMatchObject({ status: 400, body: { detail: 'Файл семпла не найден' } })
    }
    const slot = (await call('POST', '/api/v1/me/samples/upload-url')).body
    await putBytes(slot.upload_url, 'just text')
    expect((await call('POST', '/api/v1/me/samples', { ...body, file_path: slot.object_key })).status).toBe(422)
  })

  it('lists unattached own samples until they are attached to a pack', async () => {
    const call = await apiAs('artist')
    const sample = await newSample(call, makeWav({ rate: 44100, bits: 16, frames: 100 }))
    const ids = async (query = '') => (await call('GET', `/api/v1/me/samples?limit=100${query}`)).body.items.map((s: { id: string }) => s.id)
    expect(await ids()).toContain(sample.id)
    expect(await (await apiAs('partner'))('GET', '/api/v1/me/samples?limit=100').then((r) => r.body.items.map((s: { id: string }) => s.id))).not.toContain(sample.id)
    expect(await ids('&pack_id=pack-3')).not.toContain(sample.id)

    expect((await call('POST', '/api/v1/me/packs/pack-3/samples', { sample_ids: [sample.id] })).status).toBe(200)
    expect(await ids('&pack_id=pack-3')).toContain(sample.id)
  })

  it("refuses to attach another author's sample", async () => {
    const call = await apiAs('artist')
    expect((await call('POST', '/api/v1/me/packs/pack-3/samples', { sample_ids: ['smp-04'] })).status).toBe(404)
  })
})

describe('pack tags', () => {
  const packTagIds = async (call: ApiCall) =>
    (await call('GET', '/api/v1/me/samples?pack_id=pack-3&limit=100')).body.items.map((s: { tags: { id: number }[] }) =>
      s.tags.map((t) => t.id),
    )

  it('adds a tag to every sample of the pack and removes it from all', async () => {
    const call = await apiAs('artist')
    expect((await call('POST', '/api/v1/me/packs/pack-3/tags/17')).status).toBe(200)
    expect((await packTagIds(call)).every((ids: number[]) => ids.includes(17))).toBe(true)
    expect((await call('DELETE', '/api/v1/me/packs/pack-3/tags/17')).status).toBe(200)
    expect((await packTagIds(call)).some((ids: number[]) => ids.includes(17))).toBe(false)
    expect((await call('POST', '/api/v1/me/packs/pack-3/tags/999')).status).toBe(404)
  })

  it.each([
    ['0.9', 200, 1],
    ['0.1', 200, 5],
    ['2', 422, null],
    ['', 422, null],
  ])('recalculates with threshold "%s": %i', async (thresh, status, perSample) => {
    const call = await apiAs('artist')
    expect((await call('POST', `/api/v1/me/packs/pack-3/tags/recalculate?global_thresh=${thresh}`)).status).toBe(status)
    if (perSample) expect((await packTagIds(call)).every((ids: number[]) => ids.length === perSample)).toBe(true)
  })
})

describe('channel check and chat proxy', () => {
  it.each([
    ['@lirvat_test', 200, { can_verify: true, channel_normalized: '@lirvat_test' }],
    ['https://t.me/lirvat_test', 200, { can_verify: true, channel_normalized: '@lirvat_test' }],
    ['other_channel', 200, { can_verify: false, channel_normalized: '@other_channel', reason: expect.any(String) }],
    ['@a b', 422, { detail: expect.any(String) }],
    ['', 422, { detail: expect.any(String) }],
  ])('checks %j: %i', async (channel, status, body) => {
    const call = await apiAs('artist')
    const reply = await call('GET', `/api/v1/me/telegram/check-channel?channel=${encodeURIComponent(channel)}`)
    expect(reply).toEqual({ status, body })
  })

  it('answers a chat completion with a fixed Russian text, and refuses a malformed one', async () => {
    const call = await apiAs('artist')
    const path = '/api/v1/me/llm/openrouter/v1/chat/completions'
    const reply = await call('POST', path, { model: 'm', messages: [{ role: 'user', content: 'hi' }], temperature: 0.3, max_tokens: 300 })
    expect(reply.body.choices[0].message.content).toMatch(/[а-я]/)
    expect((await call('POST', path, { model: 'm', messages: [] })).status).toBe(422)
  })
})

describe('own packs', () => {
  const titles = (list: { items: { title: string }[] }) => list.items.map((p) => p.title)

  it('lists only the own packs in every state, newest first, searched by title', async () => {
    const call = await apiAs('artist')
    const made = await call('POST', '/api/v1/me/packs', { title: 'Свежий пак' })
    const all = await call('GET', '/api/v1/me/packs?page=1&limit=50')
    expect(all.body.items[0].id).toBe(made.body.id)
    expect(all.body.total).toBe(5)
    expect(new Set(all.body.items.map((p: { moderation_status: string }) => p.moderation_status))).toEqual(
      new Set(['draft', 'approved', 'rejected']),
    )
    expect(all.body.items.every((p: { created_by: string }) => p.created_by === 'u-artist')).toBe(true)
    expect(titles((await call('GET', '/api/v1/me/packs?q=%D0%BF%D0%B0%D0%BA')).body)).toEqual(['Свежий пак'])
    expect((await call('GET', '/api/v1/me/packs?q=nothing-like-it')).body.total).toBe(0)
    expect((await (await apiAs('user'))('GET', '/api/v1/me/packs')).status).toBe(403)
  })

  it("reads an own pack with its samples, and no one else's", async () => {
    const call = await apiAs('artist')
    const own = await call('GET', '/api/v1/me/packs/pack-1')
    expect(own.body).toMatchObject({ id: 'pack-1', moderation_status: 'approved' })
    expect(own.body.samples.length).toBeGreaterThan(0)
    expect(own.body.samples.every((s: { sample_pack: { id: string } }) => s.sample_pack.id === 'pack-1')).toBe(true)
    for (const path of ['/api/v1/me/packs/pack-4', '/api/v1/me/packs/pack-4/stats', '/api/v1/me/packs/nope']) {
      expect((await call('GET', path)).status).toBe(404)
    }
  })

  it('counts granted download links of the pack', async () => {
    const call = await apiAs('artist')
    expect((await call('GET', '/api/v1/me/packs/pack-2/stats')).body).toEqual({ total_downloads: 0 })
    const samples = (await call('GET', '/api/v1/me/packs/pack-2')).body.samples
    await call('GET', `/api/v1/samples/${samples[0].id}/download`)
    await (await apiAs(null))('GET', `/api/v1/samples/${samples[0].id}/download`)
    expect((await call('GET', '/api/v1/me/packs/pack-2/stats')).body).toEqual({ total_downloads: 2 })
  })

  it.each([
    ['pack-3', 'a draft', false, 200],
    ['pack-6', 'a rejected pack', false, 200],
    ['pack-3', 'a pending pack', true, 409],
    ['pack-1', 'an approved pack', false, 409],
  ])('edits %s (%s) with %i', async (packId, _, submitFirst, code) => {
    const call = await apiAs('artist')
    if (submitFirst) expect((await call('POST', `/api/v1/me/packs/${packId}/submit`)).status).toBe(200)
    const before = (await call('GET', `/api/v1/me/packs/${packId}`)).body
    // The full form sends back the cover the pack has.
    const patch = { title: 'Новое имя', description: null, cover_path: before.cover_path, telegram_channel: null }
    expect((await call('PATCH', `/api/v1/me/packs/${packId}`, patch)).status).toBe(code)
    expect((await call('GET', `/api/v1/me/packs/${packId}`)).body.title).toBe(code === 200 ? 'Новое имя' : before.title)
  })
})
