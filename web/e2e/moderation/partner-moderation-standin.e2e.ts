// The stand-in's partners' settings and moderators' queue, as the two pages
// lean on them: who may call what, where a logo may live, what the queue
// lists, and what a decision changes for everyone else.
import { beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { apiAs, putBytes, standin, standinUrl, type ApiCall, type Role } from '../support/harness'

const WHO: Array<Role | null> = [null, 'user', 'artist', 'moderator', 'partner', 'admin']

describe('who may call what', () => {
  const callers = new Map<Role | null, ApiCall>()
  beforeAll(async () => {
    await standin.reset()
    for (const who of WHO) callers.set(who, await apiAs(who))
  })

  // Decisions are made on packs that are not pending, so a let-through
  // answers 409 and leaves the seed as it was for the next role.
  const routes: Array<[string, string, unknown, Record<string, number>]> = [
    ['GET', '/api/v1/me/partnership', undefined, { partner: 200, admin: 200 }],
    ['PATCH', '/api/v1/me/partnership', {}, { partner: 200, admin: 200 }],
    ['POST', '/api/v1/me/partnership/logo/upload-url', undefined, { partner: 200, admin: 200 }],
    ['GET', '/api/v1/moderation/packs', undefined, { moderator: 200, admin: 200 }],
    ['POST', '/api/v1/moderation/packs/pack-1/approve', {}, { moderator: 409, admin: 409 }],
    ['POST', '/api/v1/moderation/packs/pack-1/reject', {}, { moderator: 409, admin: 409 }],
  ]

  it('answers 401 without a token and 403 to every role the route does not admit', async () => {
    for (const [method, path, body, admitted] of routes) {
      const row: Record<string, number> = {}
      for (const who of WHO) row[who ?? 'none'] = (await callers.get(who)!(method, path, body)).status
      const expected = Object.fromEntries(WHO.map((who) => [who ?? 'none', who ? (admitted[who] ?? 403) : 401]))
      expect({ route: `${method} ${path}`, ...row }).toEqual({ route: `${method} ${path}`, ...expected })
    }
  })
})

describe('partnership', () => {
  beforeEach(() => standin.reset())

  it('starts empty, keeps a trimmed link, and a blank one as none', async () => {
    const partner = await apiAs('partner')
    expect((await partner('GET', '/api/v1/me/partnership')).body).toEqual({ telegram_channel_url: null, logo_path: null })
    const saved = await partner('PATCH', '/api/v1/me/partnership', { telegram_channel_url: '  @my_channel ', logo_path: null })
    expect(saved.body).toEqual({ telegram_channel_url: '@my_channel', logo_path: null })
    expect((await partner('GET', '/api/v1/me/partnership')).body.telegram_channel_url).toBe('@my_channel')
    expect((await partner('PATCH', '/api/v1/me/partnership', { telegram_channel_url: '   ' })).body.telegram_channel_url).toBeNull()
    // Each user has settings of their own.
    expect((await (await apiAs('admin'))('GET', '/api/v1/me/partnership')).body.telegram_channel_url).toBeNull()
  })

  it('takes a logo only from its own logo space and only once uploaded; the logo is public', async () => {
    const partner = await apiAs('partner')
    const admin = await apiAs('admin')
    const slot = (await partner('POST', '/api/v1/me/partnership/logo/upload-url')).body
    expect(slot.object_key).toMatch(/^logos\/u-partner\//)
    const patchLogo = (call: ApiCall, logo_path: unknown) => call('PATCH', '/api/v1/me/partnership', { logo_path })
    expect((await patchLogo(partner, slot.object_key)).body).toEqual({ detail: 'Файл логотипа не найден' })
    expect(await putBytes(slot.upload_url, 'png bytes', 'image/png')).toBe(200)
    for (const [call, key] of [
      [admin, slot.object_key],
      [partner, 'covers/pack-1.svg'],
      [partner, `logos/u-partner/../../covers/pack-1.svg`],
      [partner, 42],
    ] as const) {
      expect((await patchLogo(call, key)).status, String(key)).toBe(400)
    }
    expect((await patchLogo(partner, slot.object_key)).body.logo_path).toBe(slot.object_key)
    const stored = await fetch(standinUrl(`/storage/${slot.object_key}`))
    expect([stored.status, stored.headers.get('content-type'), await stored.text()]).toEqual([200, 'image/png', 'png bytes'])
  })
})

describe('moderation', () => {
  beforeEach(() => standin.reset())

  const titles = (reply: { body: { items: Array<{ title: string }> } }) => reply.body.items.map((p) => p.title)

  it("lists every author's pending packs, searched by title as given", async () => {
    const artist = await apiAs('artist')
    const created = (await artist('POST', '/api/v1/me/packs', { title: 'Dark Techno Loops' })).body
    expect((await artist('POST', `/api/v1/me/packs/${created.id}/submit`)).status).toBe(200)
    const moderator = await apiAs('moderator')
    const list = await moderator('GET', '/api/v1/moderation/packs?page=1&limit=50')
    expect(titles(list)).toEqual(['Techno Tools', 'Dark Techno Loops'])
    expect(list.body).toMatchObject({ page: 1, limit: 50, total: 2, total_pages: 1 })
    expect(list.body.items[1]).toMatchObject({ moderation_status: 'pending', created_by: 'u-artist', creator_username: expect.any(String) })
    for (const [q, expected] of [
      ['techno', ['Techno Tools', 'Dark Techno Loops']],
      ['o t', ['Techno Tools']],
      [' techno', ['Dark Techno Loops']],
      ['Ночной', []],
    ] as const) {
      expect(titles(await moderator('GET', `/api/v1/moderation/packs?q=${encodeURIComponent(q)}`)), q).toEqual(expected)
    }
  })

  it('approves a pending pack: it leaves the queue and joins the catalogue; a second decision is refused', async () => {
    const moderator = await apiAs('moderator')
    expect((await moderator('POST', '/api/v1/moderation/packs/pack-5/approve', {})).body.moderation_status).toBe('approved')
    expect(titles(await moderator('GET', '/api/v1/moderation/packs'))).toEqual([])
    const anyone = await apiAs(null)
    expect(titles(await anyone('GET', '/api/v1/sample-packs?limit=50'))).toContain('Techno Tools')
    expect((await anyone('GET', '/api/v1/sample-packs/pack-5')).status).toBe(200)
    expect((await moderator('POST', '/api/v1/moderation/packs/pack-5/reject', {})).status).toBe(409)
    expect((await moderator('POST', '/api/v1/moderation/packs/nope/approve', {})).status).toBe(404)
  })

  it.each([
    ['with a reason', { reason: 'Плохое качество' }, 'Плохое качество'],
    ['with blanks as the reason', { reason: '   ' }, '   '],
    ['without a reason', {}, null],
  ])('rejects %s: stored as given, and the author may edit and submit again', async (_, body, stored) => {
    const moderator = await apiAs('moderator')
    expect((await moderator('POST', '/api/v1/moderation/packs/pack-5/reject', body)).status).toBe(200)
    const state = await (await fetch(standinUrl('/__test/moderation/pack-5'))).json()
    expect(state).toEqual({ moderation_status: 'rejected', rejection_reason: stored })
    const partner = await apiAs('partner')
    expect((await partner('PATCH', '/api/v1/me/packs/pack-5', { title: 'Techno Tools 2' })).status).toBe(200)
    expect((await partner('POST', '/api/v1/me/packs/pack-5/submit')).body.moderation_status).toBe('pending')
  })

  it('refuses a reason that is not text', async () => {
    const moderator = await apiAs('moderator')
    expect((await moderator('POST', '/api/v1/moderation/packs/pack-5/reject', { reason: 5 })).status).toBe(422)
    expect(titles(await moderator('GET', '/api/v1/moderation/packs'))).toEqual(['Techno Tools'])
  })
})
