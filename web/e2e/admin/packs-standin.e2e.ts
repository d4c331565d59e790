// The stand-in's pack administration: every status listed and searched in
// title and description, deletion taking the samples along, a new author
// (an unknown one refused), the user search, and the bulk-pack control.
import { beforeEach, describe, expect, it } from 'vitest'
import { apiAs, standin, standinUrl } from '../support/harness'

beforeEach(() => standin.reset())

const addPacks = async (body: object) =>
  (await (await fetch(standinUrl('/__test/catalogue/packs'), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  })).json()) as { ids: string[] }

describe('admin pack endpoints of the stand-in', () => {
  it('lists every status, pages, searches title and description, leaves some cover addresses out', async () => {
    const admin = await apiAs('admin')
    const all = (await admin('GET', '/api/v1/admin/sample-packs?page=1&limit=100')).body
    expect(all.total).toBe(6)
    expect(new Set(all.items.map((p: any) => p.moderation_status))).toEqual(new Set(['draft', 'pending', 'approved', 'rejected']))
    expect(all.items.some((p: any) => p.cover_path && !p.cover_url)).toBe(true)
    expect(all.items.some((p: any) => p.cover_url)).toBe(true)

    const byDescription = (await admin('GET', `/api/v1/admin/sample-packs?q=${encodeURIComponent('хаус-лупы')}`)).body
    expect(byDescription.items.map((p: any) => p.id)).toEqual(['pack-2'])

    await addPacks({ count: 45, status: 'pending' })
    const second = (await admin('GET', '/api/v1/admin/sample-packs?page=2&limit=20')).body
    expect([second.total, second.page, second.items.length]).toEqual([51, 2, 20])
  })

  it('deletes a pack with its samples', async () => {
    const admin = await apiAs('admin')
    expect((await admin('DELETE', '/api/v1/admin/sample-packs/pack-1')).status).toBe(204)
    expect((await admin('GET', '/api/v1/sample-packs/pack-1')).status).toBe(404)
    expect((await admin('GET', '/api/v1/samples/smp-01')).status).toBe(404)
    expect((await admin('DELETE', '/api/v1/admin/sample-packs/pack-1')).status).toBe(404)
  })

  it.each([
    ['u-partner', 200],
    ['u-nobody', 404],
    ['', 422],
  ])('changes the author to %j: %i', async (userId, status) => {
    const admin = await apiAs('admin')
    const reply = await admin('PATCH', '/api/v1/admin/sample-packs/pack-1/author', { user_id: userId })
    expect(reply.status).toBe(status)
    const pack = (await admin('GET', '/api/v1/sample-packs/pack-1')).body
    expect(pack.created_by).toBe(status === 200 ? userId : 'u-artist')
  })

  it('finds users by name or e-mail', async () => {
    const admin = await apiAs('admin')
    const find = async (q: string) =>
      (await admin('GET', `/api/v1/admin/users?q=${encodeURIComponent(q)}&page=1&limit=15`)).body.items.map((u: any) => u.id)
    expect(await find('partnerlabel')).toEqual(['u-partner'])
    expect(await find('MODERATOR@')).toEqual(['u-moderator'])
    expect(await find('nobody-like-this')).toEqual([])
  })

  it('adds packs of one owner and status with texts a CSV must quote', async () => {
    const { ids } = await addPacks({ count: 5, owner: 'u-partner', status: 'draft' })
    const admin = await apiAs('admin')
    const listed = (await admin('GET', '/api/v1/admin/sample-packs?q=' + encodeURIComponent('Пак ') + '&limit=100')).body.items
    const mine = listed.filter((p: any) => ids.includes(p.id))
    expect(mine).toHaveLength(5)
    expect(mine.every((p: any) => p.created_by === 'u-partner' && p.moderation_status === 'draft')).toBe(true)
    expect(mine.map((p: any) => p.description)).toEqual(
      expect.arrayContaining(['Биты, басы и пэды', 'Пак "в кавычках"', 'Первая строка\nвторая строка', '=SUM(A1)', null]),
    )
  })
})
