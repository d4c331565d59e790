// The authors' area (artist, partner and admin, each on their own packs):
// packs created as drafts, cover and sample upload slots, new samples that
// are processed for a while before they are "ready", tags over a pack's
// samples, re-tagging, submission to moderation, the channel check and the
// chat-completion proxy.
//
// Object keys: a pack's covers go under "covers/<pack id>/", an author's
// uploaded samples under "samples/<user id>/"; any other key handed back is
// refused. A new sample's file takes the extension its bytes show.
//
// Processing lasts state.config.processingMs (change it with /__test/config).
// The bot is an admin of the seeded packs' channels and of "@lirvat_test";
// test control (not part of the service):
//   POST /__test/bot-channels  { channel }  the bot becomes an admin there too
import { newToken } from '../lib/records.mjs'

const AUTHORS = ['artist', 'partner', 'admin']
const PROCESSING_MS = 3000
const PEAKS = 64
const CHANNEL = /^(?:https?:\/\/)?(?:t\.me\/|@)?([A-Za-z][A-Za-z0-9_]{4,31})$/
const CHAT_ANSWER = 'Тёмные трэп-лупы и ударные для ночных треков. Плотный бас, атмосферные пэды и чёткие хэты.'

/** "wav", "mp3", "flac", "ogg", "aiff" or "m4a" from a file's first bytes; null for anything else. */
export function sniffAudio(bytes) {
  const text = (from, to) => bytes.subarray(from, to).toString('latin1')
  if (text(0, 4) === 'RIFF' && text(8, 12) === 'WAVE') return 'wav'
  if (text(0, 3) === 'ID3' || (bytes[0] === 0xff && (bytes[1] & 0xe0) === 0xe0)) return 'mp3'
  if (text(0, 4) === 'fLaC') return 'flac'
  if (text(0, 4) === 'OggS') return 'ogg'
  if (text(0, 4) === 'FORM' && text(8, 11) === 'AIF') return 'aiff'
  if (text(4, 8) === 'ftyp') return 'm4a'
  return null
}

/** Peaks and duration of a PCM WAV file (16, 24 or 32 bits, or 32-bit float); null when unreadable. */
export function wavSummary(bytes) {
  let format = null
  for (let at = 12; at + 8 <= bytes.length; ) {
    const id = bytes.subarray(at, at + 4).toString('latin1')
    const size = bytes.readUInt32LE(at + 4)
    const body = at + 8
    if (id === 'fmt ' && size >= 16) {
      format = {
        float: bytes.readUInt16LE(body) === 3,
        channels: bytes.readUInt16LE(body + 2),
        rate: bytes.readUInt32LE(body + 4),
        bits: bytes.readUInt16LE(body + 14),
      }
    } else if (id === 'data' && format?.channels && format.rate && [16, 24, 32].includes(format.bits)) {
      const width = format.bits / 8
      const frameSize = width * format.channels
      const frames = Math.floor(Math.min(size, bytes.length - body) / frameSize)
      const read = (offset) =>
        format.float ? bytes.readFloatLE(offset) : bytes.readIntLE(offset, width) / 2 ** (format.bits - 1)
      const step = Math.max(1, Math.ceil(frames / PEAKS))
      const peaks = []
      for (let first = 0; first < frames; first += step) {
        let max = 0
        for (let f = first; f < Math.min(frames, first + step); f++) max = Math.max(max, Math.abs(read(body + f * frameSize)))
        peaks.push(Math.round(Math.min(1, max) * 1000) / 1000)
      }
      return { peaks, duration: Math.round((frames / format.rate) * 1000) / 1000 }
    }
    at = body + size + (size % 2)
  }
  return null
}

// The stand-in's tagger: a fixed score per sample and tag, and fewer tags
// the higher the threshold.
export function autoTags(state, sampleId, threshold) {
  const score = (tagId) => {
    let h = 2166136261
    for (const c of `${sampleId}:${tagId}`) h = Math.imul(h ^ c.charCodeAt(0), 16777619)
    return (h >>> 0) / 2 ** 32
  }
  const count = Math.max(1, Math.round((1 - threshold) * 5))
  return state.tags
    .map((t) => t.id)
    .sort((a, b) => score(b) - score(a))
    .slice(0, count)
}

export function threshold(value) {
  const n = Number(value)
  return value !== null && value !== '' && Number.isFinite(n) && n >= 0 && n <= 1 ? n : null
}

export default function register(api) {
  const { state } = api
  const botChannels = () => (state.botChannels ??= new Set(['@night_city_samples', '@lofi_tapes', '@lirvat_test']))

  api.post('/__test/bot-channels', (req, res, { send, json }) => {
    const channel = json()?.channel
    if (typeof channel !== 'string') return send(400, { detail: 'channel required' })
    botChannels().add(channel)
    send(204)
  })

  const author = (ctx) => ctx.requireUser(AUTHORS)

  /** The author's own pack named in the path; 404 for anyone else's. */
  const ownPack = (ctx, user) => {
    const pack = state.packs.find((p) => p.id === ctx.params.pack_id && p.created_by === user.id)
    if (!pack) ctx.send(404, { detail: 'Пак не найден' })
    return pack ?? null
  }

  api.post('/api/v1/me/packs', (req, res, ctx) => {
    const user = author(ctx)
    if (!user) return
    const made = createPack(state, user, ctx.json() ?? {}, 'draft')
    if (made.refusal) return ctx.send(...made.refusal)
    ctx.send(200, ctx.records.pack(made.pack))
  })

  api.patch('/api/v1/me/packs/:pack_id', (req, res, ctx) => {
    const user = author(ctx)
    const pack = user && ownPack(ctx, user)
    if (!pack) return
    if (!['draft', 'rejected'].includes(pack.moderation_status)) {
      return ctx.send(409, { detail: 'Пак нельзя изменить, пока он на модерации или одобрен' })
    }
    const refusal = patchPack(state, pack, ctx.json() ?? {})
    if (refusal) return ctx.send(...refusal)
    ctx.send(200, ctx.records.pack(pack))
  })

  api.post('/api/v1/me/packs/:pack_id/cover/upload-url', (req, res, ctx) => {
    const user = author(ctx)
    const pack = user && ownPack(ctx, user)
    if (pack) ctx.send(200, ctx.uploadSlot(`covers/${pack.id}/${newToken(8)}`))
  })

  api.post('/api/v1/me/samples/upload-url', (req, res, ctx) => {
    const user = author(ctx)
    if (user) ctx.send(200, ctx.uploadSlot(`samples/${user.id}/${newToken(8)}`))
  })

  api.post('/api/v1/me/samples', (req, res, ctx) => {
    const user = author(ctx)
    if (!user) return
    const made = createSample(state, user, ctx.json() ?? {})
    if (made.refusal) return ctx.send(...made.refusal)
    const { sample, thresh, tag } = made
    setTimeout(() => {
      sample.processing_status = 'ready'
      if (tag) sample.tag_ids = autoTags(state, sample.id, thresh)
    }, state.config.processingMs ?? PROCESSING_MS).unref()
    ctx.send(200, ctx.records.sample(sample))
  })

  api.post('/api/v1/me/packs/:pack_id/samples', (req, res, ctx) => {
    const user = author(ctx)
    const pack = user && ownPack(ctx, user)
    if (!pack) return
    const ids = ctx.json()?.sample_ids
    if (!Array.isArray(ids)) return ctx.send(422, { detail: ['Укажите семплы'] })
    const owned = (s) => s.owner_id === user.id || state.packs.some((p) => p.id === s.pack_id && p.created_by === user.id)
    const found = ids.map((id) => state.samples.find((s) => s.id === id))
    if (found.some((s) => !s || !owned(s))) return ctx.send(404, { detail: 'Сэмпл не найден' })
    for (const s of found) s.pack_id = pack.id
    ctx.send(200, { attached: found.length })
  })

  // Static path before the tag id at the same place.
  api.post('/api/v1/me/packs/:pack_id/tags/recalculate', (req, res, ctx) => {
    const user = author(ctx)
    const pack = user && ownPack(ctx, user)
    if (!pack) return
    const thresh = threshold(ctx.query.get('global_thresh'))
    if (thresh === null) return ctx.send(422, { detail: ['Некорректный порог'] })
    ctx.send(200, { updated: retagPack(state, pack.id, thresh) })
  })

  for (const method of ['post', 'delete']) {
    api[method]('/api/v1/me/packs/:pack_id/tags/:tag_id', (req, res, ctx) => {
      const user = author(ctx)
      const pack = user && ownPack(ctx, user)
      if (!pack) return
      const updated = setPackTag(state, pack.id, Number(ctx.params.tag_id), method === 'post')
      if (updated === null) return ctx.send(404, { detail: 'Тег не найден' })
      ctx.send(200, { updated })
    })
  }

  api.post('/api/v1/me/packs/:pack_id/submit', (req, res, ctx) => {
    const user = author(ctx)
    const pack = user && ownPack(ctx, user)
    if (!pack) return
    if (!['draft', 'rejected'].includes(pack.moderation_status)) {
      return ctx.send(409, { detail: 'Пак уже отправлен на модерацию' })
    }
    pack.moderation_status = 'pending'
    ctx.send(200, ctx.records.pack(pack))
  })

  api.get('/api/v1/me/telegram/check-channel', (req, res, ctx) => {
    if (!author(ctx)) return
    const match = CHANNEL.exec(ctx.query.get('channel')?.trim() ?? '')
    if (!match) return ctx.send(422, { detail: 'Некорректное имя канала' })
    const channel = `@${match[1]}`
    if (botChannels().has(channel)) return ctx.send(200, { can_verify: true, channel_normalized: channel })
    ctx.send(200, { can_verify: false, channel_normalized: channel, reason: 'Бот не является администратором канала' })
  })

  api.post('/api/v1/me/llm/openrouter/v1/chat/completions', (req, res, ctx) => {
    if (!author(ctx)) return
    ctx.send(...chatCompletion(ctx.json()))
  })
}

/**
 * A new sample of `user` from a NewSampleRequest, "processing" until the
 * caller makes it ready: { sample, thresh, tag } or { refusal: [status, body] }.
 */
export function createSample(state, user, body) {
  const key = body.file_path
  if (typeof key !== 'string' || !key.startsWith(`samples/${user.id}/`) || !state.objects.has(key)) {
    return { refusal: [400, { detail: 'Файл семпла не найден' }] }
  }
  if (typeof body.title !== 'string' || !['loop', 'one_shot', 'preset'].includes(body.sample_type)) {
    return { refusal: [422, { detail: ['Некорректные поля семпла'] }] }
  }
  const thresh = body.lite_tag_global_thresh == null ? 0.35 : threshold(body.lite_tag_global_thresh)
  if (thresh === null) return { refusal: [422, { detail: ['Некорректный порог'] }] }
  const object = state.objects.get(key)
  const ext = sniffAudio(object.body)
  if (!ext) return { refusal: [422, { detail: 'Файл не похож на аудио' }] }
  // The object moves to a key with its real extension, as the service's worker would.
  const filePath = /\.\w+$/.test(key) ? key : `${key}.${ext}`
  state.objects.delete(key)
  state.objects.set(filePath, object)
  const summary = ext === 'wav' ? wavSummary(object.body) : null
  const sample = {
    id: `smp-${newToken(6)}`,
    title: body.title,
    filename: `${body.title}.${ext}`,
    file_path: filePath,
    waveform_peaks: summary?.peaks ?? [],
    duration_seconds: summary?.duration ?? 0,
    bpm: null,
    key: null,
    sample_type: body.sample_type,
    description: null,
    tag_ids: [],
    pack_id: null,
    owner_id: user.id,
    processing_status: 'processing_metadata_and_tags',
    created_at: new Date().toISOString(),
  }
  state.samples.push(sample)
  return { sample, thresh, tag: body.tag_with_lite_tagger !== false }
}

/** Tags every sample of the pack afresh at the threshold; how many. */
export function retagPack(state, packId, thresh) {
  const samples = state.samples.filter((s) => s.pack_id === packId)
  for (const s of samples) s.tag_ids = autoTags(state, s.id, thresh)
  return samples.length
}

/** Adds the tag to (or removes it from) every sample of the pack; how many, or null for an unknown tag. */
export function setPackTag(state, packId, tagId, add) {
  if (!state.tags.some((t) => t.id === tagId)) return null
  const samples = state.samples.filter((s) => s.pack_id === packId)
  for (const s of samples) {
    const without = s.tag_ids.filter((id) => id !== tagId)
    s.tag_ids = add ? [...without, tagId] : without
  }
  return samples.length
}

/** The chat proxy's answer to a ChatCompletionRequest: [status, body], always the same translation. */
export function chatCompletion(body) {
  const { model, messages } = body ?? {}
  const valid =
    typeof model === 'string' &&
    Array.isArray(messages) &&
    messages.length > 0 &&
    messages.every((m) => ['system', 'user', 'assistant'].includes(m?.role) && typeof m.content === 'string')
  if (!valid) return [422, { detail: ['Некорректный запрос'] }]
  return [
    200,
    {
      id: `chatcmpl-${newToken(6)}`,
      object: 'chat.completion',
      model,
      choices: [{ index: 0, message: { role: 'assistant', content: CHAT_ANSWER }, finish_reason: 'stop' }],
    },
  ]
}

const text = (value) => (typeof value === 'string' ? value.trim() : value == null ? null : undefined)
const STATUSES = ['draft', 'pending', 'approved', 'rejected']

/** A new pack of `user` from a PackCreateRequest: { pack } or { refusal: [status, body] }. */
export function createPack(state, user, body, status) {
  const { title, description, telegram_channel } = body
  if (typeof title !== 'string' || !title.trim()) return { refusal: [422, { detail: ['Укажите название пака'] }] }
  if (text(description) === undefined || text(telegram_channel) === undefined) {
    return { refusal: [422, { detail: ['Некорректные поля пака'] }] }
  }
  const pack = {
    id: `pack-${newToken(6)}`,
    title: title.trim(),
    description: text(description) || null,
    cover_path: null,
    telegram_channel: text(telegram_channel) || null,
    moderation_status: status,
    created_at: new Date().toISOString(),
    created_by: user.id,
  }
  state.packs.push(pack)
  return { pack }
}

/**
 * Applies a PackPatch (a status too when `withStatus`); [status, body] of
 * the refusal, or null once applied. A cover must be an uploaded object in
 * the pack's own cover space.
 */
export function patchPack(state, pack, patch, { withStatus = false } = {}) {
  // A full form sends back the cover the pack has; only a new one must be an uploaded own object.
  if ('cover_path' in patch && patch.cover_path !== null && patch.cover_path !== pack.cover_path) {
    const key = patch.cover_path
    if (typeof key !== 'string' || !key.startsWith(`covers/${pack.id}/`) || !state.objects.has(key)) {
      return [400, { detail: 'Файл обложки не найден' }]
    }
  }
  if ('title' in patch && (typeof patch.title !== 'string' || !patch.title.trim())) {
    return [422, { detail: ['Укажите название пака'] }]
  }
  for (const field of ['description', 'telegram_channel']) {
    if (field in patch && text(patch[field]) === undefined) return [422, { detail: ['Некорректные поля пака'] }]
  }
  if ('moderation_status' in patch && !(withStatus && STATUSES.includes(patch.moderation_status))) {
    return [422, { detail: ['Некорректный статус'] }]
  }
  if ('cover_path' in patch) pack.cover_path = patch.cover_path
  if ('title' in patch) pack.title = patch.title.trim()
  if ('description' in patch) pack.description = text(patch.description) || null
  if ('telegram_channel' in patch) pack.telegram_channel = text(patch.telegram_channel) || null
  if ('moderation_status' in patch) pack.moderation_status = patch.moderation_status
  return null
}
