// The stand-in's own promises that other tests lean on: signed links that
// expire, upload slots that refuse a bearer, CORS only for our origins, and
// fault injection.
import { beforeEach, describe, expect, it } from 'vitest'
import { standin, standinUrl, USERS } from './harness'

beforeEach(() => standin.reset())

async function authed(path: string, init: RequestInit = {}) {
  const { access_token } = await standin.signIn(USERS.artist)
  return fetch(standinUrl(path), { ...init, headers: { ...init.headers, Authorization: `Bearer ${access_token}` } })
}

async function favouriteStreamUrl(): Promise<string> {
  await authed('/api/v1/samples/smp-01/favorite', { method: 'POST' })
  const list = await (await authed('/api/v1/users/me/favorites')).json()
  return list.items[0].stream_url
}

describe('object store links', () => {
  it.each([
    ['as given', 200, (url: string) => url],
    ['with the signature changed', 403, (url: string) => url.replace(/sig=\w+/, 'sig=deadbeef')],
    ['with the expiry moved', 403, (url: string) => url.replace(/expires=(\d+)/, (_, n) => `expires=${Number(n) + 1}`)],
    ['without a signature', 403, (url: string) => url.split('?')[0]],
  ])('a stream link %s answers %i', async (_, status, change) => {
    const response = await fetch(change(await favouriteStreamUrl()))
    expect(response.status).toBe(status)
  })

  it('a link stops working once expired', async () => {
    await standin.config({ streamTtlMs: -1 })
    expect((await fetch(await favouriteStreamUrl())).status).toBe(403)
  })

  it('serves a byte range for media', async () => {
    const response = await fetch(await favouriteStreamUrl(), { headers: { Range: 'bytes=0-3' } })
    expect(response.status).toBe(206)
    expect((await response.arrayBuffer()).byteLength).toBe(4)
  })
})

describe('upload slots', () => {
  it.each([
    ['with a bearer', 400, { Authorization: 'Bearer x' }],
    ['without one', 200, {}],
  ])('a PUT %s answers %i', async (_, status, headers) => {
    const slot = await (await authed('/api/v1/users/me/avatar/upload-url', { method: 'POST' })).json()
    const response = await fetch(slot.upload_url, { method: 'PUT', headers: { 'Content-Type': 'image/png', ...headers }, body: 'png' })
    expect(response.status).toBe(status)
  })

  it('takes one PUT only', async () => {
    const slot = await (await authed('/api/v1/users/me/avatar/upload-url', { method: 'POST' })).json()
    const put = () => fetch(slot.upload_url, { method: 'PUT', body: 'png' })
    expect([(await put()).status, (await put()).status]).toEqual([200, 403])
  })
})

describe('CORS', () => {
  it.each([
    ['lirvat://localhost', 'lirvat://localhost'],
    ['http://127.0.0.1:5173', 'http://127.0.0.1:5173'],
    ['http://localhost:4000', 'http://localhost:4000'],
    ['https://evil.example', null],
    ['http://127.0.0.1.evil.example', null],
  ])('origin %s is allowed as %s', async (origin, allowed) => {
    const response = await fetch(standinUrl('/api/v1/users/me'), {
      method: 'OPTIONS',
      headers: { Origin: origin, 'Access-Control-Request-Method': 'GET' },
    })
    expect(response.headers.get('access-control-allow-origin')).toBe(allowed)
  })
})

describe('faults', () => {
  it('answers an injected status a limited number of times, then the real one', async () => {
    await standin.fault({ method: 'POST', path: '/api/v1/auth/signin', status: 503, times: 1 })
    const signIn = () =>
      fetch(standinUrl('/api/v1/auth/signin'), { method: 'POST', body: JSON.stringify(USERS.user) })
    expect([(await signIn()).status, (await signIn()).status]).toEqual([503, 200])
  })

  it('fails only the requests whose query holds the rule’s values', async () => {
    await standin.fault({ method: 'GET', path: '/api/v1/sample-packs', query: { page: '2' }, status: 500 })
    const page = async (query: string) => (await fetch(standinUrl(`/api/v1/sample-packs?${query}`))).status
    expect([await page('page=1'), await page('page=2&limit=5'), await page('limit=5'), await page('page=2')]).toEqual([
      200, 500, 200, 500,
    ])
  })

  it('drops the connection', async () => {
    await standin.fault({ path: '/api/v1/users/:id*', drop: true })
    await expect(fetch(standinUrl('/api/v1/users/me'))).rejects.toThrow()
    expect((await standin.log({ path: '/api/v1/users/me' }))[0].status).toBe('dropped')
  })
})
