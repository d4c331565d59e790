// Pack administration in the administrators' API (role check in
// lib/admin.mjs): every pack whatever its status, deletion with its samples,
// a new author, and the user search of the console's user pickers.
// The list leaves `cover_url` out of every other pack, as the service does
// for covers it has not signed yet, so the page's cover look-up has work.
//
// Test control (not part of the service):
//   POST /__test/catalogue/packs  { count, owner? (user id, default "u-artist"),
//        status? (default "approved") }
//   -> { ids }: packs "Пак 1".."Пак {count}", newest last; their descriptions cycle
//      through texts a CSV must quote or guard (comma, quote, line break, leading "=").
// Added packs go with the next /__test/reset.
import { adminRoutes } from '../lib/admin.mjs'

const STATUSES = ['draft', 'pending', 'approved', 'rejected']
const AWKWARD = ['Биты, басы и пэды', 'Пак "в кавычках"', 'Первая строка\nвторая строка', '=SUM(A1)', null]

export default function register(api) {
  const { state } = api
  const admin = adminRoutes(api)

  const contains = (text, q) => (text ?? '').toLowerCase().includes(q)

  admin.get('/api/v1/admin/sample-packs', (req, res, ctx) => {
    const q = ctx.query.get('q')?.trim().toLowerCase() ?? ''
    const packs = state.packs
      .filter((p) => !q || contains(p.title, q) || contains(p.description, q))
      .sort((a, b) => b.created_at.localeCompare(a.created_at) || a.id.localeCompare(b.id))
      .map((p) => {
        const record = ctx.records.pack(p)
        return state.packs.indexOf(p) % 2 ? { ...record, cover_url: null } : record
      })
    ctx.send(200, ctx.paged(packs, 20))
  })

  admin.delete('/api/v1/admin/sample-packs/:pack_id', (req, res, ctx) => {
    const at = state.packs.findIndex((p) => p.id === ctx.params.pack_id)
    if (at < 0) return ctx.send(404, { detail: 'Пак не найден' })
    const [pack] = state.packs.splice(at, 1)
    const gone = new Set(state.samples.filter((s) => s.pack_id === pack.id).map((s) => s.id))
    state.samples = state.samples.filter((s) => !gone.has(s.id))
    for (const ids of state.favorites.values()) for (const id of gone) ids.delete(id)
    ctx.send(204)
  })

  admin.patch('/api/v1/admin/sample-packs/:pack_id/author', (req, res, ctx) => {
    const pack = state.packs.find((p) => p.id === ctx.params.pack_id)
    if (!pack) return ctx.send(404, { detail: 'Пак не найден' })
    const userId = ctx.json()?.user_id
    if (typeof userId !== 'string' || !userId) return ctx.send(422, { detail: ['Укажите пользователя'] })
    if (!state.users.some((u) => u.id === userId)) return ctx.send(404, { detail: 'Пользователь не найден' })
    pack.created_by = userId
    ctx.send(200, ctx.records.pack(pack))
  })

  admin.get('/api/v1/admin/users', (req, res, ctx) => {
    const q = ctx.query.get('q')?.trim().toLowerCase() ?? ''
    const users = state.users.filter((u) => !q || contains(u.username, q) || contains(u.email, q))
    ctx.send(200, ctx.paged(users.map(ctx.records.user), 20))
  })

  api.post('/__test/catalogue/packs', (req, res, { send, json }) => {
    const { count, owner = 'u-artist', status = 'approved' } = json() ?? {}
    if (!Number.isInteger(count) || count < 0 || count > 5000) return send(400, { detail: 'count 0..5000 required' })
    if (!STATUSES.includes(status)) return send(400, { detail: `status one of ${STATUSES.join(', ')}` })
    const ids = []
    const start = state.packs.length
    for (let n = 1; n <= count; n++) {
      const id = `pack-admin-${start + n}`
      ids.push(id)
      state.packs.push({
        id,
        title: `Пак ${n}`,
        description: AWKWARD[(n - 1) % AWKWARD.length],
        cover_path: n % 3 ? 'covers/pack-1.svg' : null,
        telegram_channel: null,
        moderation_status: status,
        created_at: new Date(Date.UTC(2025, 5, 1) + (start + n) * 60_000).toISOString(),
        created_by: owner,
      })
    }
    send(200, { ids })
  })
}
