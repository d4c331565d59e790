// The author's own samples, and a test control that adds a large pack for
// the list and pack-page browser tests and the list benchmark.
//
// Test control (not part of the service):
//   POST /__test/catalogue/pack  { count, title? (default "Bulk pack"), owner? (user id,
//        default "u-artist"), untitled? (every n-th sample has no title), nameless? (no sample
//        has a `filename`), sampleTitle? (the samples' titles instead of the pack title), alike?
//        (every `alike` samples in a row share one number: titles that come out the same) }
//   -> { id, sample_ids }: an approved pack of `count` samples titled "<title> <n>", reusing
//      the seeded audio (so links, streams and the files' extensions are real).
// Added packs go with the next /__test/reset.

export default function register(api) {
  const { state } = api

  api.post('/__test/catalogue/pack', (req, res, { send, json }) => {
    const { count, title = 'Bulk pack', owner = 'u-artist', untitled = 0, nameless = false, sampleTitle = title, alike = 1 } =
      json() ?? {}
    if (!Number.isInteger(count) || count < 0 || count > 10000) return send(400, { detail: 'count 0..10000 required' })
    const seeded = state.samples.filter((s) => /^smp-\d+$/.test(s.id))
    const id = `pack-bulk-${state.packs.length + 1}`
    state.packs.push({
      id,
      title,
      description: `${count} сэмплов`,
      cover_path: 'covers/pack-1.svg',
      telegram_channel: null,
      moderation_status: 'approved',
      created_at: new Date(Date.UTC(2025, 0, 1) + state.packs.length * 60_000).toISOString(),
      created_by: owner,
    })
    const sampleIds = []
    for (let i = 1; i <= count; i++) {
      const base = seeded[(i - 1) % seeded.length]
      const sampleId = `${id}-${String(i).padStart(5, '0')}`
      sampleIds.push(sampleId)
      state.samples.push({
        ...base,
        id: sampleId,
        title: untitled && i % untitled === 0 ? '' : `${sampleTitle} ${Math.ceil(i / alike)}`,
        ...(nameless ? { filename: null } : {}),
        tag_ids: [...base.tag_ids],
        pack_id: id,
        created_at: new Date(Date.UTC(2025, 1, 1) + i * 1000).toISOString(),
      })
    }
    send(200, { id, sample_ids: sampleIds })
  })

  // The signed-in author's own samples, optionally of one pack; without a
  // pack also those uploaded but not yet attached to any.
  api.get('/api/v1/me/samples', (req, res, ctx) => {
    const user = ctx.requireUser()
    if (!user) return
    const packId = ctx.query.get('pack_id')
    // An administrator reads any pack's samples (another author's draft resumes in the admin wizard).
    const own = new Set(state.packs.filter((p) => p.created_by === user.id || (packId && user.role === 'admin')).map((p) => p.id))
    const found = state.samples.filter((s) =>
      packId ? own.has(s.pack_id) && s.pack_id === packId : own.has(s.pack_id) || (!s.pack_id && s.owner_id === user.id),
    )
    ctx.send(200, ctx.paged(found.map(ctx.records.sample)))
  })
}
