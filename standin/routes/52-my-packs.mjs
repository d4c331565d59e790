// The author's own packs: the list in every moderation state, one pack with
// its samples, and its download count (granted download links of its
// samples, counted by the download-link route).
const AUTHORS = ['artist', 'partner', 'admin']

export default function register(api) {
  const { state } = api

  const ownPack = (ctx) => {
    const user = ctx.requireUser(AUTHORS)
    if (!user) return null
    const pack = state.packs.find((p) => p.id === ctx.params.pack_id && p.created_by === user.id)
    if (!pack) ctx.send(404, { detail: 'Пак не найден' })
    return pack ?? null
  }

  api.get('/api/v1/me/packs', (req, res, ctx) => {
    const user = ctx.requireUser(AUTHORS)
    if (!user) return
    const q = (ctx.query.get('q') ?? '').trim().toLowerCase()
    const found = state.packs
      .filter((p) => p.created_by === user.id && (!q || p.title.toLowerCase().includes(q)))
      .sort((a, b) => b.created_at.localeCompare(a.created_at))
    ctx.send(200, ctx.paged(found.map((p) => ctx.records.pack(p))))
  })

  api.get('/api/v1/me/packs/:pack_id/stats', (req, res, ctx) => {
    const pack = ownPack(ctx)
    if (pack) ctx.send(200, { total_downloads: pack.downloads ?? 0 })
  })

  api.get('/api/v1/me/packs/:pack_id', (req, res, ctx) => {
    const pack = ownPack(ctx)
    if (pack) ctx.send(200, ctx.records.pack(pack, { withSamples: true }))
  })
}
