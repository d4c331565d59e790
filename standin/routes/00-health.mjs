export default function register(api) {
  api.get('/health', (req, res, { send }) => send(200, { ok: true }))
}
