// The stand-in's in-memory world, seeded afresh at start and by
// POST /__test/reset. Route files read and change it through api.state
// (also ctx.state); the object itself is never replaced, only refilled.
//
// Seeded users (password = the word before "@" followed by "-pass"):
//   user@lirvat.test       user-pass       role "user"
//   artist@lirvat.test     artist-pass     role "artist" (owns packs 1-3)
//   moderator@lirvat.test  moderator-pass  role "moderator"
//   partner@lirvat.test    partner-pass    role "partner" (owns packs 4-5)
//   admin@lirvat.test      admin-pass      role "admin"
//   telegram@lirvat.test   telegram-pass   role "user", Telegram linked (telegram_id 777001)
//   blocked@lirvat.test    blocked-pass    role "user", is_active false (sign-in refused)
//
// Shape of state:
//   config     { accessTtlMs, refreshTtlMs, linkTtlMs, streamTtlMs, uploadTtlMs, telegramTtlS }
//   users      [{ id, email, password, username, role, telegram_linked, telegram_username,
//                 telegram_id, avatar_path, is_active, created_at }]
//   tags       [TagRecord]  ids 1..N
//   packs      [{ id, title, description, cover_path, telegram_channel, moderation_status,
//                 created_at, created_by }]
//   samples    [{ id, title, filename, file_path, waveform_peaks, duration_seconds, bpm, key,
//                 sample_type, description, tag_ids, pack_id, processing_status, created_at }]
//   favorites  Map userId -> Set of sample ids
//   downloads  Map userId -> [sample id] (newest first, the server's download history)
//   objects    Map object key -> { body: Buffer, contentType }   (the object store)
//   tokens     { access: Map token -> { userId, expiresAt }, refresh: Map token -> { userId, expiresAt } }
//   uploads    Map slot id -> { objectKey, expiresAt, used }
//   telegram   Map session token -> { status, userId (linking user or null), expiresAt,
//                                      signInUserId, linkedAccountId }
//   pendingTelegramAccounts  Map linked account id -> { telegram_id, telegram_username }
//   faults     [{ id, method, path, query, status, body, delayMs, drop, hold, times }]  (see lib/testing.mjs)
//   log        [{ method, path, query, headers, body, status, at }]
//   held       [{ method, path, at, go }] each request parked by a "hold" fault; go() lets it on
//
// Identifiers are fixed so tests can name them: user ids "u-<role>", packs
// "pack-1".."pack-6", samples "smp-01".."smp-36".
import { convert, makeWav, peaksOf } from './audio.mjs'

export const DEFAULT_CONFIG = Object.freeze({
  accessTtlMs: 15 * 60_000,
  refreshTtlMs: 30 * 24 * 3600_000,
  linkTtlMs: 5 * 60_000,
  streamTtlMs: 6 * 3600_000,
  uploadTtlMs: 15 * 60_000,
  telegramTtlS: 600,
})

const USERS = [
  ['user', 'user', 'listener'],
  ['artist', 'artist', 'beatmaker'],
  ['moderator', 'moderator', 'moderator'],
  ['partner', 'partner', 'partnerlabel'],
  ['admin', 'admin', 'administrator'],
  ['telegram', 'user', 'tgfan'],
  ['blocked', 'user', 'blockeduser'],
]

const TAGS = [
  ['hip-hop', 'genre'], ['techno', 'genre'], ['house', 'genre'], ['trap', 'genre'], ['lo-fi', 'genre'],
  ['drums', 'instrument'], ['bass', 'instrument'], ['piano', 'instrument'], ['synth', 'instrument'], ['guitar', 'instrument'],
  ['dark', 'mood'], ['happy', 'mood'], ['chill', 'mood'],
  ['punchy', 'character'], ['warm', 'character'], ['vintage', 'character'],
  ['fx', 'other'],
]

const PACKS = [
  ['Ночной город', 'Тёмные биты и басы для ночных треков', 'approved', 'u-artist', '@night_city_samples'],
  ['Солнечный хаус', 'Лёгкие хаус-лупы', 'approved', 'u-artist', null],
  ['Черновик', 'Пак в работе', 'draft', 'u-artist', null],
  ['Lo-Fi Tapes', 'Тёплые винтажные лупы', 'approved', 'u-partner', '@lofi_tapes'],
  ['Techno Tools', 'Ударные и синты для техно', 'pending', 'u-partner', null],
  ['Отклонённый', 'Пак, не прошедший модерацию', 'rejected', 'u-artist', null],
]

export const NOTES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']
const TYPES = ['loop', 'one_shot', 'preset']
const FORMATS = ['wav', 'mp3', 'flac']
const WORDS = ['Kick', 'Snare', 'Bass', 'Chord', 'Pad', 'Lead', 'Hat', 'Pluck', 'Keys', 'Vox', 'Riser', 'Perc']

const pad = (n) => String(n).padStart(2, '0')
const day = (n) => new Date(Date.UTC(2024, 0, 1 + n, 12)).toISOString()

function coverSvg(title, hue) {
  return Buffer.from(
    `<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">` +
      `<rect width="256" height="256" fill="hsl(${hue} 60% 22%)"/>` +
      `<circle cx="128" cy="128" r="84" fill="none" stroke="hsl(${hue} 80% 60%)" stroke-width="10"/>` +
      `<text x="128" y="236" font-family="sans-serif" font-size="20" fill="#fafafa" text-anchor="middle">${title}</text></svg>`,
  )
}

/** Empties `state` and fills it with the seed. Resolves once the audio objects exist. */
export async function seedState(state) {
  for (const key of Object.keys(state)) delete state[key]
  Object.assign(state, {
    config: { ...DEFAULT_CONFIG },
    users: USERS.map(([name, role, username], i) => ({
      id: `u-${name}`,
      email: `${name}@lirvat.test`,
      password: `${name}-pass`,
      username,
      role,
      telegram_linked: name === 'telegram',
      telegram_username: name === 'telegram' ? 'tgfan_official' : null,
      telegram_id: name === 'telegram' ? 777001 : null,
      avatar_path: null,
      is_active: name !== 'blocked',
      created_at: day(i),
    })),
    tags: TAGS.map(([name, category], i) => ({ id: i + 1, name, category })),
    packs: [],
    samples: [],
    favorites: new Map(),
    downloads: new Map(),
    objects: new Map(),
    tokens: { access: new Map(), refresh: new Map() },
    uploads: new Map(),
    telegram: new Map(),
    pendingTelegramAccounts: new Map(),
    faults: [],
    log: [],
    held: [],
  })

  PACKS.forEach(([title, description, status, owner, channel], i) => {
    const id = `pack-${i + 1}`
    state.packs.push({
      id,
      title,
      description,
      cover_path: `covers/${id}.svg`,
      telegram_channel: channel,
      moderation_status: status,
      created_at: day(10 + i),
      created_by: owner,
    })
    state.objects.set(`covers/${id}.svg`, { body: coverSvg(title, i * 57), contentType: 'image/svg+xml' })
  })

  // One tone per note, shared by every sample in that key and format.
  const wavs = NOTES.map((_, n) => makeWav(220 * 2 ** (n / 12), 1.5, null))
  const loopWavs = NOTES.map((_, n) => makeWav(220 * 2 ** (n / 12), 2, 120))
  const pending = []
  for (let i = 1; i <= 36; i++) {
    const id = `smp-${pad(i)}`
    const note = (i * 5) % 12
    const type = TYPES[i % 3 === 0 ? 2 : i % 2]
    const format = FORMATS[i % 3]
    const pack = state.packs[(i - 1) % state.packs.length]
    const wav = type === 'loop' ? loopWavs[note] : wavs[note]
    const sample = {
      id,
      title: `${WORDS[i % WORDS.length]} ${NOTES[note]}${i % 4 === 0 ? 'm' : ''} ${pad(i)}`,
      filename: `${WORDS[i % WORDS.length].toLowerCase()}_${pad(i)}.${format}`,
      file_path: `samples/${pack.id}/${id}.${format}`,
      waveform_peaks: peaksOf(wav),
      duration_seconds: type === 'loop' ? 2 : 1.5,
      bpm: type === 'one_shot' ? null : 80 + ((i * 7) % 90),
      key: type === 'preset' && i % 2 ? null : `${NOTES[note]}${i % 4 === 0 ? 'm' : ''}`,
      sample_type: type,
      description: i % 5 === 0 ? 'Сэмпл с описанием' : null,
      tag_ids: [1 + (i % 5), 6 + (i % 5), 11 + (i % 3), ...(i % 4 === 0 ? [14 + (i % 3)] : [])],
      pack_id: pack.id,
      processing_status: 'ready',
      created_at: day(20 + i),
    }
    state.samples.push(sample)
    pending.push(storeAudio(state, sample, wav, format, note, type))
  }
  await Promise.all(pending)
  return state
}

async function storeAudio(state, sample, wav, format, note, type) {
  const bytes = format === 'wav' ? wav : await convert(wav, format, `${type}-${note}`)
  if (!bytes) {
    // No encoder installed: the sample is offered as WAV instead.
    sample.file_path = sample.file_path.replace(/\.\w+$/, '.wav')
    sample.filename = sample.filename.replace(/\.\w+$/, '.wav')
  }
  const ext = sample.file_path.split('.').pop()
  state.objects.set(sample.file_path, { body: bytes ?? wav, contentType: AUDIO_TYPES[ext] })
}

export const AUDIO_TYPES = { wav: 'audio/wav', mp3: 'audio/mpeg', flac: 'audio/flac' }
