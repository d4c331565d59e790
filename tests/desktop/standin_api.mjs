// The service stand-in on the API address compiled into the app
// (configuration/settings.json), for tests whose window talks to it.
import { after, before } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { paths, startDisplay, waitFor } from './harness.mjs'
import { createStandin } from '../../standin/server.mjs'

export const settings = JSON.parse(readFileSync(join(paths.sourceDir, 'configuration', 'settings.json'), 'utf8'))
const API = new URL(settings.apiBaseUrl)

/** The compiled-in port may be busy for a moment (an earlier run closing). */
export async function standinOnApiPort() {
  return waitFor(
    async () => {
      try {
        return await createStandin({ port: Number(API.port), host: API.hostname })
      } catch (e) {
        if (e.code === 'EADDRINUSE') return null
        throw e
      }
    },
    { timeoutMs: 30000, intervalMs: 500, what: `port ${API.port} for the stand-in` },
  )
}

/** A JSON call to the stand-in that must succeed; its parsed answer, or null. */
export async function callStandin(standin, method, path, body) {
  const response = await fetch(`${standin.url}${path}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  assert.ok(response.ok, `${method} ${path}: ${response.status}`)
  const text = await response.text()
  return text ? JSON.parse(text) : null
}

const LINK_PATH = /^\/api\/v1\/samples\/([^/]+)\/download$/
/** The sample whose download link a request path asks for, or undefined. */
export const linkSampleId = (path) => LINK_PATH.exec(path)?.[1]

/** How often each sample's download link was asked for, in the stand-in's request log. */
export async function linkRequests(standin) {
  const counts = new Map()
  for (const entry of await callStandin(standin, 'GET', '/__test/log?method=GET')) {
    const id = linkSampleId(entry.path)
    if (id) counts.set(id, (counts.get(id) ?? 0) + 1)
  }
  return counts
}

/**
 * For a test file: the stand-in on the API port and a display, started
 * before its tests and stopped after them. Read them from the returned
 * object once the tests run.
 */
export function useStandinAndDisplay(displayOptions) {
  const world = { standin: null, display: null }
  before(async () => {
    world.standin = await standinOnApiPort()
    world.display = await startDisplay(displayOptions)
  })
  after(async () => {
    await world.display?.stop()
    await world.standin?.close()
  })
  return world
}

/** The tokens of the seeded user account (role "user"), signed in at the stand-in. */
export const userTokens = (standin) =>
  callStandin(standin, 'POST', '/api/v1/auth/signin', { email: 'user@lirvat.test', password: 'user-pass' })
