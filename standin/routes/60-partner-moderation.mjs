// Partners' settings and the moderators' queue.
//
// Partnership (partner and admin): a channel link and a logo per user; a
// logo object must have been uploaded into that user's own "logos/<user id>/"
// space, any other key is refused.
//
// Moderation (moderator and admin): the "pending" packs of every author,
// searched by title; approval and rejection only of a pack that is pending.
// A rejection's reason is kept on the pack; test control (not part of the
// service):
//   GET /__test/moderation/:pack_id   { moderation_status, rejection_reason }
import { newToken } from '../lib/records.mjs'

const PARTNERS = ['partner', 'admin']
const MODERATORS = ['moderator', 'admin']

export default function register(api) {
  const { state } = api
  // Rebuilt empty after every reseed (the reset empties the whole state).
  const partnerships = () => (state.partnerships ??= new Map())
  const settingsOf = (user) => partnerships().get(user.id) ?? { telegram_channel_url: null, logo_path: null }

  api.get('/__test/moderation/:pack_id', (req, res, { send, params }) => {
    const pack = state.packs.find((p) => p.id === params.pack_id)
    if (!pack) return send(404, { detail: 'no such pack' })
    send(200, { moderation_status: pack.moderation_status, rejection_reason: pack.rejection_reason ?? null })
  })

  api.get('/api/v1/me/partnership', (req, res, ctx) => {
    const user = ctx.requireUser(PARTNERS)
    if (user) ctx.send(200, settingsOf(user))
  })

  api.patch('/api/v1/me/partnership', (req, res, ctx) => {
    const user = ctx.requireUser(PARTNERS)
    if (!user) return
    const patch = ctx.json()
    if (!patch || typeof patch !== 'object' || Array.isArray(patch)) return ctx.send(422, { detail: ['Некорректные настройки'] })
    const next = { ...settingsOf(user) }
    if ('telegram_channel_url' in patch) {
      const url = patch.telegram_channel_url
      if (url !== null && typeof url !== 'string') return ctx.send(422, { detail: ['Некорректная ссылка на канал'] })
      next.telegram_channel_url = url?.trim() || null
    }
    if ('logo_path' in patch) {
      const key = patch.logo_path
      if (key !== null && (typeof key !== 'string' || !key.startsWith(`logos/${user.id}/`) || !state.objects.has(key))) {
        return ctx.send(400, { detail: 'Файл логотипа не найден' })
      }
      next.logo_path = key
    }
    partnerships().set(user.id, next)
    ctx.send(200, next)
  })

  api.post('/api/v1/me/partnership/logo/upload-url', (req, res, ctx) => {
    const user = ctx.requireUser(PARTNERS)
    if (user) ctx.send(200, ctx.uploadSlot(`logos/${user.id}/${newToken(8)}`))
  })

  api.get('/api/v1/moderation/packs', (req, res, ctx) => {
    if (!ctx.requireUser(MODERATORS)) return
    // The query as given, blanks included; matched without regard to case.
    const q = (ctx.query.get('q') ?? '').toLowerCase()
    const waiting = state.packs
      .filter((p) => p.moderation_status === 'pending' && p.title.toLowerCase().includes(q))
      .sort((a, b) => a.created_at.localeCompare(b.created_at))
    const page = ctx.paged(waiting, 50)
    ctx.send(200, { ...page, items: page.items.map((p) => ctx.records.pack(p)) })
  })

  /** The pending pack named in the path; 404 or 409 answered otherwise. */
  const waitingPack = (ctx) => {
    const pack = state.packs.find((p) => p.id === ctx.params.pack_id)
    if (!pack) ctx.send(404, { detail: 'Пак не найден' })
    else if (pack.moderation_status !== 'pending') ctx.send(409, { detail: 'Пак не ожидает модерации' })
    else return pack
    return null
  }

  api.post('/api/v1/moderation/packs/:pack_id/approve', (req, res, ctx) => {
    if (!ctx.requireUser(MODERATORS)) return
    const pack = waitingPack(ctx)
    if (!pack) return
    pack.moderation_status = 'approved'
    pack.rejection_reason = null
    ctx.send(200, ctx.records.pack(pack))
  })

  api.post('/api/v1/moderation/packs/:pack_id/reject', (req, res, ctx) => {
    if (!ctx.requireUser(MODERATORS)) return
    const body = ctx.json() ?? {}
    if (typeof body !== 'object' || ('reason' in body && typeof body.reason !== 'string')) {
      return ctx.send(422, { detail: ['Некорректная причина'] })
    }
    const pack = waitingPack(ctx)
    if (!pack) return
    pack.moderation_status = 'rejected'
    pack.rejection_reason = body.reason ?? null
    ctx.send(200, ctx.records.pack(pack))
  })
}
