// The signed-in user's own account: profile, avatar, favourites and the
// server-side download history (state.downloads; the download-link route
// of the catalogue adds to it).
import { newToken } from '../lib/records.mjs'

export default function register(api) {
  const { state } = api

  api.get('/api/v1/users/me', (req, res, ctx) => {
    const user = ctx.requireUser()
    if (user) ctx.send(200, ctx.records.user(user))
  })

  api.patch('/api/v1/users/me', (req, res, ctx) => {
    const user = ctx.requireUser()
    if (!user) return
    const username = ctx.json()?.username
    if (typeof username !== 'string' || !username.trim() || username.length > 50) {
      return ctx.send(422, { detail: ['Некорректное имя пользователя'] })
    }
    user.username = username.trim()
    ctx.send(200, ctx.records.user(user))
  })

  api.post('/api/v1/users/me/avatar/upload-url', (req, res, ctx) => {
    const user = ctx.requireUser()
    if (user) ctx.send(200, ctx.uploadSlot(`avatars/${user.id}/${newToken(8)}`))
  })

  api.post('/api/v1/users/me/avatar', (req, res, ctx) => {
    const user = ctx.requireUser()
    if (!user) return
    const key = ctx.json()?.object_key
    // Only an object this user has uploaded into its own avatar space.
    if (typeof key !== 'string' || !key.startsWith(`avatars/${user.id}/`) || !state.objects.has(key)) {
      return ctx.send(400, { detail: 'Файл аватара не найден' })
    }
    user.avatar_path = key
    ctx.send(200, ctx.records.user(user))
  })

  api.delete('/api/v1/users/me/avatar', (req, res, ctx) => {
    const user = ctx.requireUser()
    if (!user) return
    user.avatar_path = null
    ctx.send(204)
  })

  const listOf = (ids) =>
    ids.map((id) => state.samples.find((s) => s.id === id)).filter(Boolean)

  api.get('/api/v1/users/me/favorites', (req, res, ctx) => {
    const user = ctx.requireUser()
    if (!user) return
    const ids = [...(state.favorites.get(user.id) ?? [])].reverse() // newest first
    ctx.send(200, ctx.paged(listOf(ids).map(ctx.records.sample)))
  })

  api.get('/api/v1/users/me/downloads', (req, res, ctx) => {
    const user = ctx.requireUser()
    if (!user) return
    ctx.send(200, ctx.paged(listOf(state.downloads.get(user.id) ?? []).map(ctx.records.sample)))
  })

  for (const method of ['post', 'delete']) {
    api[method]('/api/v1/samples/:sample_id/favorite', (req, res, ctx) => {
      const user = ctx.requireUser()
      if (!user) return
      const sampleId = ctx.params.sample_id
      if (!state.samples.some((s) => s.id === sampleId)) return ctx.send(404, { detail: 'Сэмпл не найден' })
      const favourites = state.favorites.get(user.id) ?? new Set()
      state.favorites.set(user.id, favourites)
      if (method === 'post') favourites.add(sampleId)
      else favourites.delete(sampleId)
      ctx.send(204)
    })
  }
}
