// The administrators' API (see lib/admin.mjs for the role check every route
// gets): packs of any author, drafts included; new samples tagged by the
// worker; pack tags over all of a pack's samples; tag recalculation queued
// on the worker; tags; the chat proxy; the worker's statistics. Plus the
// worker's test control.
import { newToken } from '../lib/records.mjs'
import { adminRoutes } from '../lib/admin.mjs'
import { NOTES } from '../lib/state.mjs'
import { enqueueJob, registerWorkerControl, workerStats } from '../lib/worker.mjs'
import { autoTags, chatCompletion, createPack, createSample, patchPack, retagPack, setPackTag, threshold } from './50-creator.mjs'

const TYPES = ['loop', 'one_shot', 'preset']
const KEYS = [...NOTES, ...NOTES.map((n) => `${n}m`)]

const invalid = (field, msg) => ({ type: 'value_error', loc: ['body', field], msg: `${field}: ${msg}` })

/** What is wrong with a sample patch, as validation entries; empty when nothing. */
function samplePatchProblems(state, patch) {
  const problems = []
  const has = (field) => Object.hasOwn(patch, field)
  if (has('title') && (typeof patch.title !== 'string' || !patch.title.trim())) problems.push(invalid('title', 'required'))
  if (has('sample_type') && !TYPES.includes(patch.sample_type)) problems.push(invalid('sample_type', `one of ${TYPES.join(', ')}`))
  if (has('bpm') && patch.bpm !== null && !(typeof patch.bpm === 'number' && Number.isFinite(patch.bpm) && patch.bpm >= 0)) {
    problems.push(invalid('bpm', 'a number of at least 0, or null'))
  }
  if (has('key') && patch.key !== null && !KEYS.includes(patch.key)) problems.push(invalid('key', 'a key such as C, F# or Am, or null'))
  if (has('tag_ids')) {
    const ids = patch.tag_ids ?? []
    if (!Array.isArray(ids) || ids.some((id) => !state.tags.some((t) => t.id === id))) problems.push(invalid('tag_ids', 'unknown tag'))
  }
  return problems
}

export default function register(api) {
  const { state } = api
  const admin = adminRoutes(api)
  registerWorkerControl(api)

  const text = (value) => (typeof value === 'string' ? value.trim() : value == null ? null : undefined)

  const findPack = (ctx) => {
    const pack = state.packs.find((p) => p.id === ctx.params.pack_id)
    if (!pack) ctx.send(404, { detail: 'Пак не найден' })
    return pack ?? null
  }

  admin.post('/api/v1/admin/sample-packs', (req, res, ctx, user) => {
    const body = ctx.json() ?? {}
    const made = createPack(state, user, body, body.create_as_draft ? 'draft' : 'approved')
    if (made.refusal) return ctx.send(...made.refusal)
    ctx.send(200, ctx.records.pack(made.pack))
  })

  admin.patch('/api/v1/admin/sample-packs/:pack_id', (req, res, ctx) => {
    const pack = findPack(ctx)
    if (!pack) return
    const refusal = patchPack(state, pack, ctx.json() ?? {}, { withStatus: true })
    if (refusal) return ctx.send(...refusal)
    ctx.send(200, ctx.records.pack(pack))
  })

  admin.post('/api/v1/admin/sample-packs/:pack_id/cover/upload-url', (req, res, ctx) => {
    const pack = findPack(ctx)
    if (pack) ctx.send(200, ctx.uploadSlot(`covers/${pack.id}/${newToken(8)}`))
  })

  admin.post('/api/v1/admin/sample-packs/:pack_id/samples', (req, res, ctx) => {
    const pack = findPack(ctx)
    if (!pack) return
    const ids = ctx.json()?.sample_ids
    if (!Array.isArray(ids)) return ctx.send(422, { detail: ['Укажите семплы'] })
    const found = ids.map((id) => state.samples.find((s) => s.id === id))
    if (found.some((s) => !s)) return ctx.send(404, { detail: 'Сэмпл не найден' })
    for (const s of found) s.pack_id = pack.id
    ctx.send(200, { attached: found.length })
  })

  // Static path before the tag id at the same place.
  admin.post('/api/v1/admin/sample-packs/:pack_id/tags/recalculate', (req, res, ctx) => {
    const pack = findPack(ctx)
    if (!pack) return
    const thresh = threshold(ctx.query.get('global_thresh'))
    if (thresh === null) return ctx.send(422, { detail: ['Некорректный порог'] })
    const job = enqueueJob(state, 'recalculate_pack_tags', () => retagPack(state, pack.id, thresh))
    ctx.send(202, { job_id: job.job_id })
  })

  for (const method of ['post', 'delete']) {
    admin[method]('/api/v1/admin/sample-packs/:pack_id/tags/:tag_id', (req, res, ctx) => {
      const pack = findPack(ctx)
      if (!pack) return
      const updated = setPackTag(state, pack.id, Number(ctx.params.tag_id), method === 'post')
      if (updated === null) return ctx.send(404, { detail: 'Тег не найден' })
      ctx.send(200, { updated })
    })
  }

  admin.post('/api/v1/admin/samples/upload-url', (req, res, ctx, user) => {
    ctx.send(200, ctx.uploadSlot(`samples/${user.id}/${newToken(8)}`))
  })

  admin.post('/api/v1/admin/samples', (req, res, ctx, user) => {
    const body = ctx.json() ?? {}
    const tagIds = body.tag_ids ?? []
    if (!Array.isArray(tagIds) || tagIds.some((id) => !state.tags.some((t) => t.id === id))) {
      return ctx.send(422, { detail: ['Некорректные теги'] })
    }
    const made = createSample(state, user, body)
    if (made.refusal) return ctx.send(...made.refusal)
    const { sample, thresh, tag } = made
    sample.description = text(body.description) || null
    sample.tag_ids = [...tagIds]
    enqueueJob(state, 'process_sample', () => {
      sample.processing_status = 'ready'
      if (tag) sample.tag_ids = [...new Set([...sample.tag_ids, ...autoTags(state, sample.id, thresh)])]
    })
    ctx.send(200, ctx.records.sample(sample))
  })

  // Each field is checked before any is changed; every problem is listed in
  // the service's validation-error form.
  admin.patch('/api/v1/admin/samples/:sample_id', (req, res, ctx) => {
    const sample = state.samples.find((s) => s.id === ctx.params.sample_id)
    if (!sample) return ctx.send(404, { detail: 'Сэмпл не найден' })
    const patch = ctx.json() ?? {}
    const problems = samplePatchProblems(state, patch)
    if (problems.length) return ctx.send(422, { detail: problems })
    if ('tag_ids' in patch) sample.tag_ids = [...(patch.tag_ids ?? [])]
    if ('sample_type' in patch) sample.sample_type = patch.sample_type
    if ('title' in patch) sample.title = patch.title.trim()
    if ('description' in patch) sample.description = text(patch.description) || null
    if ('bpm' in patch) sample.bpm = patch.bpm
    if ('key' in patch) sample.key = patch.key
    ctx.send(200, ctx.records.sample(sample))
  })

  admin.get('/api/v1/admin/tags', (req, res, ctx) => {
    const q = ctx.query.get('q')?.trim().toLowerCase() ?? ''
    ctx.send(200, ctx.paged(state.tags.filter((t) => t.name.toLowerCase().includes(q)), 20))
  })

  admin.post('/api/v1/admin/llm/openrouter/v1/chat/completions', (req, res, ctx) => {
    ctx.send(...chatCompletion(ctx.json()))
  })

  admin.get('/api/v1/admin/stats/worker', (req, res, ctx) => ctx.send(200, workerStats(state)))
}
