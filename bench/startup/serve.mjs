// The stand-in on its configured port and the built interface over HTTP, in
// a process of their own so that the benchmark's work never delays them.
//   node bench/startup/serve.mjs <interface port>
import { createStandin } from '../../standin/server.mjs'
import { serveDist } from '../serve-dist.mjs'

await createStandin()
await serveDist({ port: Number(process.argv[2]) })
console.log('ready')
