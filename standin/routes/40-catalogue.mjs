// The public catalogue: sample search with paging and suggested tags,
// autocomplete, tags, packs, one sample and its similar samples, and the
// download link with the refusals of the Telegram channel gate.
//
// Visibility: everyone sees approved packs and their samples; the owner, the
// moderators and the administrators also see the others. Samples without a
// pack (made on the sample administration page) only administrators see.
//
// The gate: a pack with a `telegram_channel` is downloadable only by a
// signed-in user with Telegram linked and subscribed to that channel. Test
// control (not part of the service):
//   POST /__test/subscriptions  { email, channel, subscribed (default true) }
// The subscriptions live in state.subscriptions (user id -> Set of channels)
// and are emptied by /__test/reset.

const SUGGESTED_TAGS = 8

function visiblePack(pack, user) {
  if (!pack) return false
  if (pack.moderation_status === 'approved') return true
  return Boolean(user && (user.id === pack.created_by || user.role === 'admin' || user.role === 'moderator'))
}

function packOf(state, sample) {
  return state.packs.find((p) => p.id === sample.pack_id)
}

function visibleSample(state, sample, user) {
  if (!sample.pack_id) return user?.role === 'admin'
  return visiblePack(packOf(state, sample), user)
}

function visibleSamples(state, user) {
  return state.samples.filter((s) => visibleSample(state, s, user))
}

function words(text) {
  return text.toLowerCase().split(/\s+/).filter(Boolean)
}

function matchesText(state, sample, text) {
  const haystack = [
    sample.title,
    packOf(state, sample)?.title ?? '',
    ...sample.tag_ids.map((id) => state.tags.find((t) => t.id === id)?.name ?? ''),
  ]
    .join(' ')
    .toLowerCase()
  return words(text).every((w) => haystack.includes(w))
}

function wholeNumber(query, name) {
  const raw = query.get(name)
  if (raw === null || raw === '') return null
  const n = Number(raw)
  return Number.isFinite(n) ? n : NaN
}

/** Samples matching the search query, in catalogue order; null with a reason for a bad query. */
function search(state, user, query) {
  const tagIds = query.getAll('tags').map(Number)
  const bpmMin = wholeNumber(query, 'bpm_min')
  const bpmMax = wholeNumber(query, 'bpm_max')
  if (tagIds.some((id) => !Number.isInteger(id)) || Number.isNaN(bpmMin) || Number.isNaN(bpmMax)) {
    return { problem: 'invalid query' }
  }
  const q = query.get('q')?.trim() ?? ''
  const key = query.get('key')
  const type = query.get('sample_type')
  const packId = query.get('pack_id')
  const found = visibleSamples(state, user).filter(
    (s) =>
      (!q || matchesText(state, s, q)) &&
      tagIds.every((id) => s.tag_ids.includes(id)) &&
      (bpmMin === null || (s.bpm !== null && s.bpm >= bpmMin)) &&
      (bpmMax === null || (s.bpm !== null && s.bpm <= bpmMax)) &&
      (!key || s.key === key) &&
      (!type || s.sample_type === type) &&
      (!packId || s.pack_id === packId),
  )
  return { found, tagIds }
}

/** The tags most common among the results, the selected ones left out. */
function suggestedTags(state, samples, selected) {
  const counts = new Map()
  for (const s of samples) {
    for (const id of s.tag_ids) if (!selected.includes(id)) counts.set(id, (counts.get(id) ?? 0) + 1)
  }
  return [...counts.entries()]
    .sort((a, b) => b[1] - a[1] || a[0] - b[0])
    .slice(0, SUGGESTED_TAGS)
    .map(([id]) => state.tags.find((t) => t.id === id))
    .filter(Boolean)
}

function limitOf(query, fallback) {
  const n = Number.parseInt(query.get('limit') ?? '', 10)
  return Number.isFinite(n) && n > 0 ? Math.min(n, 100) : fallback
}

function channelLink(channel) {
  return `https://t.me/${channel.replace(/^@/, '')}`
}

function subscriptions(state) {
  state.subscriptions ??= new Map()
  return state.subscriptions
}

/** Why this user may not download from this pack, or null. */
function gateRefusal(state, user, pack) {
  if (!pack?.telegram_channel) return null
  if (!user || !user.telegram_linked) {
    return {
      code: 'telegram_not_linked',
      message: 'Привяжите Telegram, чтобы скачивать этот пак',
      link: '/profile',
    }
  }
  if (!subscriptions(state).get(user.id)?.has(pack.telegram_channel)) {
    return {
      code: 'subscription_required',
      message: 'Подпишитесь на канал автора',
      channel_link: channelLink(pack.telegram_channel),
    }
  }
  return null
}

export default function register(api) {
  const { state } = api

  api.post('/__test/subscriptions', (req, res, { send, json }) => {
    const { email, channel, subscribed = true } = json() ?? {}
    const user = state.users.find((u) => u.email === email)
    if (!user || typeof channel !== 'string') return send(400, { detail: 'email and channel required' })
    const set = subscriptions(state).get(user.id) ?? new Set()
    subscriptions(state).set(user.id, set)
    if (subscribed) set.add(channel)
    else set.delete(channel)
    send(204)
  })

  api.get('/api/v1/samples', (req, res, ctx) => {
    const result = search(state, ctx.user, ctx.query)
    if (result.problem) return ctx.send(422, { detail: [result.problem] })
    const page = ctx.paged(result.found.map(ctx.records.sample))
    ctx.send(200, { ...page, suggested_tags: suggestedTags(state, result.found, result.tagIds) })
  })

  // Static path before the sample id at the same place.
  api.get('/api/v1/samples/autocomplete', (req, res, ctx) => {
    const q = ctx.query.get('q')?.trim().toLowerCase() ?? ''
    const limit = limitOf(ctx.query, 10)
    if (q.length < 2) return ctx.send(200, { tags: [], samples: [] })
    ctx.send(200, {
      tags: state.tags.filter((t) => t.name.toLowerCase().includes(q)).slice(0, limit),
      samples: visibleSamples(state, ctx.user)
        .filter((s) => s.title.toLowerCase().includes(q))
        .slice(0, limit)
        .map(ctx.records.sample),
    })
  })

  const findSample = (ctx) => {
    const sample = state.samples.find((s) => s.id === ctx.params.sample_id)
    if (sample && visibleSample(state, sample, ctx.user)) return sample
    ctx.send(404, { detail: 'Сэмпл не найден' })
    return null
  }

  api.get('/api/v1/samples/:sample_id', (req, res, ctx) => {
    const sample = findSample(ctx)
    if (sample) ctx.send(200, ctx.records.sample(sample))
  })

  api.get('/api/v1/samples/:sample_id/similar', (req, res, ctx) => {
    const sample = findSample(ctx)
    if (!sample) return
    const shared = (s) => s.tag_ids.filter((id) => sample.tag_ids.includes(id)).length
    const similar = visibleSamples(state, ctx.user)
      .filter((s) => s.id !== sample.id && (shared(s) > 0 || s.pack_id === sample.pack_id))
      .sort((a, b) => shared(b) - shared(a))
      .slice(0, limitOf(ctx.query, 8))
    ctx.send(200, { items: similar.map(ctx.records.sample) })
  })

  api.get('/api/v1/samples/:sample_id/download', (req, res, ctx) => {
    const sample = findSample(ctx)
    if (!sample) return
    const pack = packOf(state, sample)
    const refusal = gateRefusal(state, ctx.user, pack)
    if (refusal) return ctx.send(403, { detail: refusal })
    // Each granted link counts as one download of its pack.
    if (pack) pack.downloads = (pack.downloads ?? 0) + 1
    if (ctx.user) {
      const history = (state.downloads.get(ctx.user.id) ?? []).filter((id) => id !== sample.id)
      state.downloads.set(ctx.user.id, [sample.id, ...history])
    }
    ctx.send(200, { download_url: ctx.signedUrl(sample.file_path, state.config.linkTtlMs) })
  })

  api.get('/api/v1/tags/batch', (req, res, ctx) => {
    const ids = ctx.query.getAll('ids').map(Number)
    ctx.send(200, { items: state.tags.filter((t) => ids.includes(t.id)) })
  })

  api.get('/api/v1/tags', (req, res, ctx) => {
    const q = ctx.query.get('q')?.trim().toLowerCase() ?? ''
    ctx.send(200, ctx.paged(state.tags.filter((t) => t.name.toLowerCase().includes(q)), 24))
  })

  api.get('/api/v1/sample-packs', (req, res, ctx) => {
    const q = ctx.query.get('q')?.trim().toLowerCase() ?? ''
    const packs = state.packs
      .filter((p) => p.moderation_status === 'approved')
      .filter((p) => !q || `${p.title} ${p.description ?? ''}`.toLowerCase().includes(q))
      .sort((a, b) => b.created_at.localeCompare(a.created_at))
    ctx.send(200, ctx.paged(packs.map((p) => ctx.records.pack(p)), 24))
  })

  api.get('/api/v1/sample-packs/:pack_id', (req, res, ctx) => {
    const pack = state.packs.find((p) => p.id === ctx.params.pack_id)
    if (!visiblePack(pack, ctx.user)) return ctx.send(404, { detail: 'Пак не найден' })
    ctx.send(200, ctx.records.pack(pack))
  })
}
