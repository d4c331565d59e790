// User administration in the administrators' API (role check in
// lib/admin.mjs): a new role or a ban, one change per request. An
// administrator never bans or demotes themself: one click would lock them out.
//
// Test control (not part of the service):
//   POST /__test/users  { count } -> { ids }: users "member1".."member{count}"
//        (member{n}@lirvat.test, role "user"), newest last.
// Added users go with the next /__test/reset.
import { adminRoutes } from '../lib/admin.mjs'

const ROLES = ['user', 'artist', 'moderator', 'partner', 'admin']

export default function register(api) {
  const { state } = api
  const admin = adminRoutes(api)

  admin.patch('/api/v1/admin/users/:user_id', (req, res, ctx, me) => {
    const user = state.users.find((u) => u.id === ctx.params.user_id)
    if (!user) return ctx.send(404, { detail: 'Пользователь не найден' })
    const body = ctx.json() ?? {}
    const hasRole = 'role' in body
    const hasActive = 'is_active' in body
    if (hasRole === hasActive) return ctx.send(422, { detail: ['Укажите либо role, либо is_active'] })
    if (hasRole && !ROLES.includes(body.role)) return ctx.send(422, { detail: [`role: one of ${ROLES.join(', ')}`] })
    if (hasActive && typeof body.is_active !== 'boolean') return ctx.send(422, { detail: ['is_active: true or false'] })
    if (user.id === me.id && ((hasRole && body.role !== 'admin') || (hasActive && !body.is_active))) {
      return ctx.send(400, { detail: 'Нельзя забанить или понизить самого себя' })
    }
    if (hasRole) user.role = body.role
    else user.is_active = body.is_active
    ctx.send(200, ctx.records.user(user))
  })

  api.post('/__test/users', (req, res, { send, json }) => {
    const { count } = json() ?? {}
    if (!Number.isInteger(count) || count < 0 || count > 5000) return send(400, { detail: 'count 0..5000 required' })
    const ids = []
    const start = state.users.length
    for (let n = 1; n <= count; n++) {
      const id = `u-member-${start + n}`
      ids.push(id)
      state.users.push({
        id,
        email: `member${n}@lirvat.test`,
        password: `member${n}-pass`,
        username: `member${n}`,
        role: 'user',
        telegram_linked: false,
        telegram_username: null,
        telegram_id: null,
        avatar_path: null,
        is_active: true,
        created_at: new Date(Date.UTC(2025, 0, 1) + (start + n) * 60_000).toISOString(),
      })
    }
    send(200, { ids })
  })
}
