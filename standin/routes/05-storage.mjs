// The object store: signed GET links (pictures under public prefixes need
// none) with byte ranges for media, and upload slots that take one PUT.
import { checkSignature, PUBLIC_PREFIXES } from '../lib/records.mjs'

export default function register(api) {
  api.get('/storage/*key', (req, res, { send, params, query, state }) => {
    const key = params.key
    if (!PUBLIC_PREFIXES.some((p) => key.startsWith(p))) {
      const check = checkSignature(key, query)
      if (check !== 'ok') return send(403, check === 'expired' ? 'Request has expired' : 'Signature does not match')
    }
    const object = state.objects.get(key)
    if (!object) return send(404, 'No such key')
    const { body, contentType } = object
    const headers = { 'Content-Type': contentType, 'Accept-Ranges': 'bytes', 'Cache-Control': 'no-store' }
    const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range ?? '')
    if (range && (range[1] || range[2])) {
      const start = range[1] ? Number(range[1]) : Math.max(0, body.length - Number(range[2]))
      const end = range[1] && range[2] ? Math.min(Number(range[2]), body.length - 1) : body.length - 1
      if (start >= body.length || start > end) {
        return send(416, null, { 'Content-Range': `bytes */${body.length}` })
      }
      return send(206, body.subarray(start, end + 1), {
        ...headers,
        'Content-Range': `bytes ${start}-${end}/${body.length}`,
      })
    }
    send(200, body, headers)
  })

  api.put('/upload/:slot', (req, res, { send, params, body, state }) => {
    const slot = state.uploads.get(params.slot)
    if (!slot) return send(403, 'Signature does not match')
    // A pre-signed URL carries its own authorisation; a second one is refused.
    if (req.headers.authorization) return send(400, 'Only one auth mechanism allowed')
    if (slot.used || slot.expiresAt <= Date.now()) return send(403, 'Request has expired')
    slot.used = true
    state.objects.set(slot.objectKey, {
      body,
      contentType: req.headers['content-type'] ?? 'application/octet-stream',
    })
    send(200)
  })
}
