// Sample administration in the administrators' API (role check in
// lib/admin.mjs): deleting one sample, and a new author for it. Its edit and
// creation live with the upload wizard's routes (60-admin.mjs).
import { adminRoutes } from '../lib/admin.mjs'

export default function register(api) {
  const { state } = api
  const admin = adminRoutes(api)

  admin.delete('/api/v1/admin/samples/:sample_id', (req, res, ctx) => {
    const at = state.samples.findIndex((s) => s.id === ctx.params.sample_id)
    if (at < 0) return ctx.send(404, { detail: 'Сэмпл не найден' })
    const [sample] = state.samples.splice(at, 1)
    for (const ids of state.favorites.values()) ids.delete(sample.id)
    for (const [user, ids] of state.downloads) state.downloads.set(user, ids.filter((id) => id !== sample.id))
    ctx.send(204)
  })

  admin.patch('/api/v1/admin/samples/:sample_id/author', (req, res, ctx) => {
    const sample = state.samples.find((s) => s.id === ctx.params.sample_id)
    if (!sample) return ctx.send(404, { detail: 'Сэмпл не найден' })
    const userId = ctx.json()?.user_id
    if (typeof userId !== 'string' || !userId) return ctx.send(422, { detail: ['Укажите пользователя'] })
    if (!state.users.some((u) => u.id === userId)) return ctx.send(404, { detail: 'Пользователь не найден' })
    sample.owner_id = userId
    ctx.send(200, ctx.records.sample(sample))
  })
}
