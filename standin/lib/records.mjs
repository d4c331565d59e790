// Turning stored rows into the wire records the service sends, signed
// object-store links, paging, and the bearer check of the real service.
import { createHmac, randomBytes } from 'node:crypto'

// Signs object-store links; fresh per process, so old links die with it.
const SIGNING_KEY = randomBytes(32)

export function newToken(bytes = 24) {
  return randomBytes(bytes).toString('hex')
}

function signature(objectKey, expires) {
  return createHmac('sha256', SIGNING_KEY).update(`${objectKey}\n${expires}`).digest('hex')
}

/** A GET link to an object that stops working after `ttlMs`. */
export function signedUrl(baseUrl, objectKey, ttlMs, now = Date.now()) {
  const expires = now + ttlMs
  const path = objectKey.split('/').map(encodeURIComponent).join('/')
  return `${baseUrl}/storage/${path}?expires=${expires}&sig=${signature(objectKey, expires)}`
}

/** 'ok', 'expired' or 'invalid' for a signed link's query. */
export function checkSignature(objectKey, query, now = Date.now()) {
  const expires = Number(query.get('expires'))
  const sig = query.get('sig') ?? ''
  if (!Number.isFinite(expires) || sig !== signature(objectKey, expires)) return 'invalid'
  return now < expires ? 'ok' : 'expired'
}

/** Object keys under these prefixes are public pictures (no signature needed). */
export const PUBLIC_PREFIXES = ['covers/', 'avatars/', 'logos/']

export function publicUrl(baseUrl, objectKey) {
  return objectKey ? `${baseUrl}/storage/${objectKey.split('/').map(encodeURIComponent).join('/')}` : null
}

export function issueTokens(state, userId, now = Date.now()) {
  const pair = { access_token: newToken(), refresh_token: newToken() }
  state.tokens.access.set(pair.access_token, { userId, expiresAt: now + state.config.accessTtlMs })
  state.tokens.refresh.set(pair.refresh_token, { userId, expiresAt: now + state.config.refreshTtlMs })
  return pair
}

/** The user of a valid bearer token: { user } or { problem: 'missing' | 'invalid' }. */
export function bearerUser(state, authorization, now = Date.now()) {
  const match = /^Bearer (.+)$/.exec(authorization ?? '')
  if (!match) return { problem: 'missing' }
  const entry = state.tokens.access.get(match[1])
  if (!entry || entry.expiresAt <= now) return { problem: 'invalid' }
  const user = state.users.find((u) => u.id === entry.userId)
  if (!user || !user.is_active) return { problem: 'invalid' }
  return { user }
}

export function userRecord(baseUrl, user) {
  return {
    id: user.id,
    email: user.email,
    username: user.username,
    role: user.role,
    telegram_linked: user.telegram_linked,
    telegram_username: user.telegram_username,
    avatar_url: publicUrl(baseUrl, user.avatar_path),
    avatar_path: user.avatar_path,
    is_active: user.is_active,
    created_at: user.created_at,
  }
}

export function tagsOf(state, ids) {
  return ids.map((id) => state.tags.find((t) => t.id === id)).filter(Boolean)
}

export function sampleRecord(state, baseUrl, sample, user = null) {
  const pack = state.packs.find((p) => p.id === sample.pack_id)
  return {
    id: sample.id,
    title: sample.title,
    filename: sample.filename,
    file_path: sample.file_path,
    stream_url: signedUrl(baseUrl, sample.file_path, state.config.streamTtlMs),
    waveform_peaks: sample.waveform_peaks,
    duration_seconds: sample.duration_seconds,
    bpm: sample.bpm,
    key: sample.key,
    sample_type: sample.sample_type,
    description: sample.description,
    tags: tagsOf(state, sample.tag_ids),
    sample_pack: pack ? { id: pack.id, title: pack.title, cover_url: publicUrl(baseUrl, pack.cover_path) } : null,
    is_favorite: Boolean(user && state.favorites.get(user.id)?.has(sample.id)),
    processing_status: sample.processing_status,
  }
}

export function packRecord(state, baseUrl, pack, { withSamples = false, user = null } = {}) {
  const owner = state.users.find((u) => u.id === pack.created_by)
  return {
    id: pack.id,
    title: pack.title,
    description: pack.description,
    cover_url: publicUrl(baseUrl, pack.cover_path),
    cover_path: pack.cover_path,
    telegram_channel: pack.telegram_channel,
    moderation_status: pack.moderation_status,
    created_at: pack.created_at,
    created_by: pack.created_by,
    creator: owner ? { username: owner.username } : null,
    creator_username: owner?.username ?? null,
    ...(withSamples
      ? { samples: state.samples.filter((s) => s.pack_id === pack.id).map((s) => sampleRecord(state, baseUrl, s, user)) }
      : {}),
  }
}

/** One page of `items` by the query's `page` (from 1) and `limit`. */
export function paged(items, query, defaultLimit = 20) {
  const page = Math.max(1, Number.parseInt(query.get('page') ?? '1', 10) || 1)
  const limit = Math.max(1, Math.min(200, Number.parseInt(query.get('limit') ?? '', 10) || defaultLimit))
  return {
    items: items.slice((page - 1) * limit, page * limit),
    page,
    limit,
    total: items.length,
    total_pages: Math.ceil(items.length / limit),
  }
}

/** An upload slot: one PUT of the bytes to `upload_url`, then `object_key` goes to the service. */
export function createUploadSlot(state, baseUrl, objectKey, now = Date.now()) {
  const slot = newToken(16)
  state.uploads.set(slot, { objectKey, expiresAt: now + state.config.uploadTtlMs, used: false })
  return { upload_url: `${baseUrl}/upload/${slot}?X-Signature=${newToken(8)}`, object_key: objectKey }
}
