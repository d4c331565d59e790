// Tag administration in the administrators' API (role check in
// lib/admin.mjs): creation (a name taken in any case is refused), renaming,
// deletion that sets the tag aside until restore-deleted brings every such
// tag back, and per-tag counts of public and of all samples, filtered,
// sorted and paged.
//
// Test control (not part of the service):
//   POST /__test/tags  { count } -> { ids }: tags "extra-1".."extra-{count}", category "other".
// Added tags go with the next /__test/reset.
import { adminRoutes } from '../lib/admin.mjs'

const CATEGORIES = ['genre', 'instrument', 'mood', 'character', 'other']
const SORTS = {
  approved_desc: (a, b) => b.approved_sample_count - a.approved_sample_count,
  approved_asc: (a, b) => a.approved_sample_count - b.approved_sample_count,
  total_desc: (a, b) => b.total_sample_count - a.total_sample_count,
  name: () => 0,
}

export default function register(api) {
  const { state } = api
  const admin = adminRoutes(api)
  const setAside = () => (state.deletedTags ??= [])

  const nameTaken = (name, exceptId) =>
    [...state.tags, ...setAside()].some((t) => t.id !== exceptId && t.name.toLowerCase() === name.toLowerCase())

  /** The checked name and category of a body, or the refusal already sent. */
  function readTag(ctx, exceptId) {
    const body = ctx.json() ?? {}
    const name = typeof body.name === 'string' ? body.name.trim() : ''
    const problems = []
    if (!name) problems.push('name: required')
    if (!CATEGORIES.includes(body.category)) problems.push(`category: one of ${CATEGORIES.join(', ')}`)
    if (problems.length) return void ctx.send(422, { detail: problems })
    if (nameTaken(name, exceptId)) return void ctx.send(400, { detail: `Тег «${name}» уже существует` })
    return { name, category: body.category }
  }

  function statistics(tag) {
    const carrying = state.samples.filter((s) => s.tag_ids?.includes(tag.id))
    const approved = carrying.filter((s) => state.packs.find((p) => p.id === s.pack_id)?.moderation_status === 'approved')
    return { ...tag, approved_sample_count: approved.length, total_sample_count: carrying.length }
  }

  admin.get('/api/v1/admin/tags/statistics', (req, res, ctx) => {
    const q = ctx.query.get('q')?.trim().toLowerCase() ?? ''
    const category = ctx.query.get('category') ?? ''
    const sort = ctx.query.get('sort') ?? 'approved_desc'
    const maxApproved = ctx.query.get('max_approved')
    if (!SORTS[sort]) return ctx.send(422, { detail: [`sort: one of ${Object.keys(SORTS).join(', ')}`] })
    const rows = state.tags
      .filter((t) => (!q || t.name.toLowerCase().includes(q)) && (!category || t.category === category))
      .map(statistics)
      .filter((r) => maxApproved === null || r.approved_sample_count <= Number(maxApproved))
      .sort((a, b) => SORTS[sort](a, b) || a.name.localeCompare(b.name))
    ctx.send(200, ctx.paged(rows, 50))
  })

  admin.post('/api/v1/admin/tags', (req, res, ctx) => {
    const fields = readTag(ctx)
    if (!fields) return
    const id = Math.max(0, ...state.tags.map((t) => t.id), ...setAside().map((t) => t.id)) + 1
    const tag = { id, ...fields }
    state.tags.push(tag)
    ctx.send(201, tag)
  })

  admin.patch('/api/v1/admin/tags/:tag_id', (req, res, ctx) => {
    const tag = state.tags.find((t) => t.id === Number(ctx.params.tag_id))
    if (!tag) return ctx.send(404, { detail: 'Тег не найден' })
    const fields = readTag(ctx, tag.id)
    if (!fields) return
    Object.assign(tag, fields)
    ctx.send(200, tag)
  })

  admin.delete('/api/v1/admin/tags/:tag_id', (req, res, ctx) => {
    const at = state.tags.findIndex((t) => t.id === Number(ctx.params.tag_id))
    if (at < 0) return ctx.send(404, { detail: 'Тег не найден' })
    setAside().push(...state.tags.splice(at, 1))
    ctx.send(204)
  })

  admin.post('/api/v1/admin/tags/restore-deleted', (req, res, ctx) => {
    const restored = setAside().splice(0)
    state.tags.push(...restored)
    state.tags.sort((a, b) => a.id - b.id)
    ctx.send(200, { restored: restored.length })
  })

  api.post('/__test/tags', (req, res, { send, json }) => {
    const { count } = json() ?? {}
    if (!Number.isInteger(count) || count < 0 || count > 5000) return send(400, { detail: 'count 0..5000 required' })
    const start = Math.max(0, ...state.tags.map((t) => t.id))
    const ids = []
    for (let n = 1; n <= count; n++) {
      ids.push(start + n)
      state.tags.push({ id: start + n, name: `extra-${n}`, category: 'other' })
    }
    send(200, { ids })
  })
}
