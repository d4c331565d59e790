// The stand-in guards the administrators' API itself, as the service does:
// every admin route, whoever adds it, refuses anyone but an administrator.
import { beforeAll, describe, expect, it } from 'vitest'
import { standin, standinUrl, USERS } from '../support/harness'
import { routesUnder } from './support'

const ADMIN_PREFIX = '/api/v1/admin/'
const WHO = ['user', 'artist', 'moderator', 'partner', 'admin'] as const

describe('admin routes of the stand-in', () => {
  const tokens: Record<string, string> = {}
  let routes: Array<{ method: string; pattern: string }> = []

  beforeAll(async () => {
    await standin.reset()
    routes = await routesUnder(ADMIN_PREFIX)
    for (const who of WHO) tokens[who] = (await standin.signIn(USERS[who])).access_token
  })

  const statusOf = async (method: string, pattern: string, token?: string) => {
    const path = pattern.replace(/[:*]\w+/g, 'x-1')
    const response = await fetch(standinUrl(path), {
      method,
      headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
      body: method === 'GET' || method === 'DELETE' ? undefined : '{}',
    })
    return response.status
  }

  it('has admin routes to check', () => {
    expect(routes.map((r) => `${r.method} ${r.pattern}`)).toEqual(
      expect.arrayContaining([
        'GET /api/v1/admin/stats/worker',
        'GET /api/v1/admin/sample-packs',
        'DELETE /api/v1/admin/sample-packs/:pack_id',
        'PATCH /api/v1/admin/sample-packs/:pack_id/author',
        'GET /api/v1/admin/users',
        'GET /api/v1/admin/stats/favorites',
        'GET /api/v1/admin/stats/downloads',
        'GET /api/v1/admin/stats/search',
        'GET /api/v1/admin/stats/search/top-queries',
        'GET /api/v1/admin/telegram-daily-stats/config',
        'PUT /api/v1/admin/telegram-daily-stats/config',
        'POST /api/v1/admin/telegram-daily-stats/check-channel',
        'POST /api/v1/admin/telegram-daily-stats/test',
        'PATCH /api/v1/admin/users/:user_id',
        'GET /api/v1/admin/tags/statistics',
        'POST /api/v1/admin/tags',
        'PATCH /api/v1/admin/tags/:tag_id',
        'DELETE /api/v1/admin/tags/:tag_id',
        'POST /api/v1/admin/tags/restore-deleted',
        'PATCH /api/v1/admin/samples/:sample_id',
        'DELETE /api/v1/admin/samples/:sample_id',
        'PATCH /api/v1/admin/samples/:sample_id/author',
      ]),
    )
  })

  it('answers 401 without a token, 403 to every other role, and lets an administrator through', async () => {
    const table: Record<string, Record<string, number>> = {}
    for (const { method, pattern } of routes) {
      const row: Record<string, number> = { none: await statusOf(method, pattern) }
      for (const who of WHO) row[who] = await statusOf(method, pattern, tokens[who])
      table[`${method} ${pattern}`] = row
    }
    for (const [route, row] of Object.entries(table)) {
      expect({ route, none: row.none, user: row.user, artist: row.artist, moderator: row.moderator, partner: row.partner }).toEqual({
        route,
        none: 401,
        user: 403,
        artist: 403,
        moderator: 403,
        partner: 403,
      })
      expect([401, 403], route).not.toContain(row.admin)
    }
  })
})
