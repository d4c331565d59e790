// Browser-test harness, started once for the whole e2e run. Nothing is
// built here: it serves the already built interface (../dist, made by
// `vite build`) and starts the service stand-in, each on a free loopback
// port.
//
// The API base URL is compiled into the bundle (settings.apiBaseUrl,
// http://127.0.0.1:8787). Rather than claim that fixed port (other runs or
// the demo may hold it), the static server rewrites that origin in the text
// assets it serves to the stand-in's real origin, so the page talks to this
// run's stand-in directly, with real CORS.
//
// Tests read the two origins with inject('appUrl') / inject('standinUrl'),
// or better use the helpers of ./harness.ts.
import type { TestProject } from 'vitest/node'
import { startStaticServer } from './static-server'
// @ts-expect-error plain JS module without types
import { createStandin } from '../../../standin/server.mjs'

declare module 'vitest' {
  export interface ProvidedContext {
    appUrl: string
    standinUrl: string
  }
}

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const standin = await createStandin({ port: 0 })
  const app = await startStaticServer({ apiOrigin: standin.url })
  project.provide('appUrl', app.url)
  project.provide('standinUrl', standin.url)
  return async () => {
    await app.close()
    await standin.close()
  }
}
