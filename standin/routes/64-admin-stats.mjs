// Usage statistics and the Telegram daily summary in the administrators' API
// (role check in lib/admin.mjs).
//
// The statistics come from a fixed history: every hour of 2025 to 2027 has
// counts drawn from a hash of the series and the hour, so any test clock in
// those years (and today) finds data, and the same question always gets the
// same answer. Periods are UTC buckets; the reply echoes the dates it used
// (the last 30 days when none were given).
//
// The bot of the daily summary is an administrator only in BOT_ADMIN_CHATS.
// No reply and no log carries the bot's token: the stand-in has none.
//
// Test control (not part of the service):
//   GET /__test/telegram/digest-sends -> [{ chat_id, topic_id, with_stats, at }] test messages sent
// Stored settings and sends go with the next /__test/reset.
import { createHash } from 'node:crypto'
import { adminRoutes } from '../lib/admin.mjs'

const HISTORY = { from: Date.UTC(2025, 0, 1), to: Date.UTC(2028, 0, 1) }
const HOUR = 3600_000
const DAY = 24 * HOUR
const GRANULARITIES = new Set(['hour', 'day', 'week', 'month'])
const SERIES_SCALE = { favorites: 6, downloads: 14, search: 30 }

export const BOT_ADMIN_CHATS = new Set(['@lirvat_stats', '-1001234567890'])

// Seeded search queries with their weight; one holds markup, as anyone may type it.
const TOP_QUERIES = [
  ['808 bass', 40],
  ['lo-fi drums', 33],
  ['<img src=x onerror="document.title=\'owned\'">', 29],
  ['vocal chop', 24],
  ['trap hi-hat', 20],
  ['ambient pad', 17],
  ['techno kick', 15],
  ['piano loop', 12],
  ['guitar riff', 10],
  ['snare roll', 8],
  ['808', 7],
  ['chill synth', 5],
]

function hashed(...parts) {
  return createHash('sha1').update(parts.join('|')).digest().readUInt32BE(0)
}

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/

/** Midnight UTC of a YYYY-MM-DD text, or null when it is not a real date. */
function parseDate(text) {
  const m = DATE.exec(text)
  if (!m) return null
  const at = Date.UTC(+m[1], +m[2] - 1, +m[3])
  return new Date(at).toISOString().slice(0, 10) === text ? at : null
}

const dateText = (at) => new Date(at).toISOString().slice(0, 10)

/** The period of a statistics request, or a 422 detail. */
function periodOf(query) {
  const fromText = query.get('from_ts')
  const toText = query.get('to_ts')
  const now = Date.now()
  const to = toText === null ? Date.UTC(...ymd(now)) : parseDate(toText)
  if (to === null) return { error: `to_ts: not a date YYYY-MM-DD: ${toText}` }
  const from = fromText === null ? to - 30 * DAY : parseDate(fromText)
  if (from === null) return { error: `from_ts: not a date YYYY-MM-DD: ${fromText}` }
  if (from > to) return { error: 'from_ts is after to_ts' }
  return { from, end: to + DAY, from_ts: fromText ?? dateText(from), to_ts: toText ?? dateText(to) }
}

function ymd(at) {
  const d = new Date(at)
  return [d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate()]
}

function bucketStart(at, granularity) {
  const d = new Date(at)
  if (granularity === 'hour') return at - (at % HOUR)
  if (granularity === 'day') return Date.UTC(...ymd(at))
  if (granularity === 'week') return Date.UTC(...ymd(at)) - ((d.getUTCDay() + 6) % 7) * DAY
  return Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), 1)
}

const periodText = (at) => new Date(at).toISOString().replace('.000Z', '+00:00')

function hourCount(series, at) {
  if (at < HISTORY.from || at >= HISTORY.to) return 0
  return hashed(series, at) % SERIES_SCALE[series]
}

function seriesOf(series, period, granularity) {
  const buckets = new Map()
  for (let at = period.from; at < period.end; at += HOUR) {
    const count = hourCount(series, at)
    if (!count) continue
    const key = bucketStart(at, granularity)
    const point = buckets.get(key) ?? { period_start: periodText(key), count: 0 }
    point.count += count
    if (series === 'search') point.distinct_queries = (point.distinct_queries ?? 0) + Math.ceil(count / 3)
    buckets.set(key, point)
  }
  return [...buckets.values()]
}

function topQueries(period, limit) {
  const days = Math.max(1, Math.round((period.end - period.from) / DAY))
  return TOP_QUERIES.map(([query, weight]) => ({ query, count: weight * days + (hashed(query, period.from) % 5) }))
    .sort((a, b) => b.count - a.count)
    .slice(0, limit)
}

function digestOf(state) {
  state.telegramDigest ??= { config: null, sends: [] }
  return state.telegramDigest
}

const CHAT = /^(@[A-Za-z][A-Za-z0-9_]{3,31}|-?\d+)$/
const SEND_TIME = /^([01]\d|2[0-3]):[0-5]\d$/

/** The stored form of a settings body, or a 422 detail. */
function digestConfig(body) {
  const { chat_id, topic_id, enabled, send_time } = body ?? {}
  if (typeof chat_id !== 'string' || !CHAT.test(chat_id.trim())) return { error: 'chat_id: укажите @имя или числовой ID чата' }
  if (topic_id !== null && topic_id !== undefined && !Number.isInteger(topic_id)) return { error: 'topic_id: целое число или null' }
  if (typeof enabled !== 'boolean') return { error: 'enabled: true или false' }
  if (typeof send_time !== 'string' || !SEND_TIME.test(send_time)) return { error: 'send_time: формат HH:MM' }
  return { config: { chat_id: chat_id.trim(), topic_id: topic_id ?? null, enabled, send_time } }
}

const canPost = (chat) => BOT_ADMIN_CHATS.has(chat)
const NOT_ADMIN = 'Бот не является администратором этого чата'

export default function register(api) {
  const { state } = api
  const admin = adminRoutes(api)

  for (const series of ['favorites', 'downloads', 'search']) {
    admin.get(`/api/v1/admin/stats/${series}`, (req, res, ctx) => {
      const period = periodOf(ctx.query)
      if (period.error) return ctx.send(422, { detail: period.error })
      const granularity = ctx.query.get('granularity') ?? 'day'
      if (!GRANULARITIES.has(granularity)) return ctx.send(422, { detail: `granularity: one of hour, day, week, month` })
      ctx.send(200, { items: seriesOf(series, period, granularity), from_ts: period.from_ts, to_ts: period.to_ts })
    })
  }

  admin.get('/api/v1/admin/stats/search/top-queries', (req, res, ctx) => {
    const period = periodOf(ctx.query)
    if (period.error) return ctx.send(422, { detail: period.error })
    const limit = Number(ctx.query.get('limit') ?? 25)
    if (!Number.isInteger(limit) || limit < 1 || limit > 100) return ctx.send(422, { detail: 'limit: 1 to 100' })
    ctx.send(200, { items: topQueries(period, limit) })
  })

  admin.get('/api/v1/admin/telegram-daily-stats/config', (req, res, ctx) => {
    const { config } = digestOf(state)
    if (!config) return ctx.send(404, { detail: 'Настройки не заданы' })
    ctx.send(200, config)
  })

  admin.put('/api/v1/admin/telegram-daily-stats/config', (req, res, ctx) => {
    const checked = digestConfig(ctx.json())
    if (checked.error) return ctx.send(422, { detail: checked.error })
    digestOf(state).config = checked.config
    ctx.send(200, checked.config)
  })

  admin.post('/api/v1/admin/telegram-daily-stats/check-channel', (req, res, ctx) => {
    const chat = ctx.query.get('chat_id')?.trim() ?? ''
    if (!chat) return ctx.send(422, { detail: 'chat_id: обязательное поле' })
    ctx.send(200, canPost(chat) ? { ok: true } : { ok: false, error: NOT_ADMIN })
  })

  admin.post('/api/v1/admin/telegram-daily-stats/test', (req, res, ctx) => {
    const digest = digestOf(state)
    if (!digest.config) return ctx.send(404, { detail: 'Настройки не заданы' })
    const { chat_id, topic_id } = digest.config
    if (!canPost(chat_id)) return ctx.send(200, { ok: false, error: NOT_ADMIN })
    const with_stats = ctx.query.get('with_stats') === 'true'
    digest.sends.push({ chat_id, topic_id, with_stats, at: new Date().toISOString() })
    ctx.send(200, { ok: true })
  })

  api.get('/__test/telegram/digest-sends', (req, res, ctx) => ctx.send(200, digestOf(state).sends))
}
