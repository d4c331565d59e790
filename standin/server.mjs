// Local stand-in of the Lirvat service: REST API, object storage links and
// update feed, for the tests and the demo run.
import { createServer } from 'node:http'

const port = Number(process.env.STANDIN_PORT ?? 8787)
createServer((req, res) => {
  res.writeHead(404, { 'Content-Type': 'application/json' })
  res.end(JSON.stringify({ detail: 'Not found' }))
}).listen(port, '127.0.0.1', () => console.log(`[standin] listening on ${port}`))
