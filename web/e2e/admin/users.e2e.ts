// User administration in Chromium against the stand-in: a role change, a
// ban that the service then enforces, an unban, paging through added users,
// and the administrator's own row that cannot lock them out.
import { describe, expect, it } from 'vitest'
import { apiAs, standin, standinUrl, USERS, useAppBrowser } from '../support/harness'

const openPage = useAppBrowser()
const WAIT = { timeout: 15_000 }

async function openAs(who: keyof typeof USERS, path: string) {
  const tokens = await standin.signIn(USERS[who])
  return openPage(path, { tokens })
}

describe('user administration', () => {
  it('a user opening /admin/users lands on "/" and the list is never asked', async () => {
    const { page } = await openAs('user', '/admin/users')
    await page.waitForURL((url) => url.pathname === '/')
    await page.waitForLoadState('networkidle')
    expect(await standin.log({ path: '/api/v1/admin/users' })).toHaveLength(0)
  })

  it('changes a role, bans a user whose token is then refused, unbans, and leaves the own row alone', async () => {
    const { access_token: userToken } = await standin.signIn(USERS.user)
    const { page } = await openAs('admin', '/admin/users')
    await expect.poll(() => page.getByTestId('users-subtitle').textContent(), WAIT).toBe('7 пользователей зарегистрировано')

    const own = page.locator('[data-user="admin@lirvat.test"]')
    expect(await own.getByTestId('user-ban').isDisabled()).toBe(true)
    expect(await own.getByTestId('user-role').isDisabled()).toBe(true)
    const tg = page.locator('[data-user="telegram@lirvat.test"] [data-testid="user-telegram"] a')
    expect(await tg.getAttribute('href')).toBe('https://t.me/tgfan_official')
    expect(await tg.getAttribute('rel')).toBe('noopener noreferrer')

    const artist = page.locator('[data-user="artist@lirvat.test"]')
    await artist.getByTestId('user-role').click()
    await page.getByRole('option', { name: 'Moderator' }).click()
    await page.getByText('Роль обновлена').waitFor()
    const admin = await apiAs('admin')
    expect((await admin('GET', '/api/v1/admin/users?q=artist')).body.items[0].role).toBe('moderator')

    const user = page.locator('[data-user="user@lirvat.test"]')
    await user.getByTestId('user-ban').click()
    await page.getByText('User banned').waitFor()
    await expect.poll(() => user.getByTestId('user-status').textContent(), WAIT).toBe('ЗАБАНЕН')
    const me = await fetch(standinUrl('/api/v1/users/me'), { headers: { Authorization: `Bearer ${userToken}` } })
    expect(me.status).toBe(401)

    await user.getByTestId('user-ban').click()
    await page.getByText('User unbanned').waitFor()
    await expect.poll(() => user.getByTestId('user-status').textContent(), WAIT).toBe('АКТИВЕН')
  })

  it('pages through 130 users with five page buttons and the next arrow', async () => {
    await fetch(standinUrl('/__test/users'), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ count: 123 }),
    })
    const { page } = await openAs('admin', '/admin/users')
    await page.getByRole('button', { name: 'Хорошо!' }).click() // the notice covers the pager
    const pager = page.getByTestId('users-pager')
    await expect.poll(() => pager.locator('span').textContent(), WAIT).toBe('Стр. 1 из 7')
    expect(await pager.locator('button').allTextContents()).toEqual(['‹', '1', '2', '3', '4', '5', '›'])
    await pager.getByRole('button', { name: '5' }).click()
    await pager.getByRole('button', { name: '›' }).click()
    await expect.poll(() => pager.locator('span').textContent(), WAIT).toBe('Стр. 6 из 7')
    await expect.poll(() => page.locator('[data-user]').first().getAttribute('data-user'), WAIT).toBe('member94@lirvat.test')

    await page.getByTestId('users-search').fill('member12')
    await expect.poll(() => page.locator('[data-user]').count(), WAIT).toBe(5) // member12, member120..123
    expect(await pager.count()).toBe(0)
  })
})

describe('user administration in the stand-in', () => {
  it('takes a role or a ban, never both, and never an administrator banning or demoting themself', async () => {
    const admin = await apiAs('admin')
    const cases: Array<[string, string, unknown, number]> = [
      ['both at once', 'u-user', { role: 'artist', is_active: false }, 422],
      ['neither', 'u-user', {}, 422],
      ['unknown role', 'u-user', { role: 'root' }, 422],
      ['own ban', 'u-admin', { is_active: false }, 400],
      ['own demotion', 'u-admin', { role: 'user' }, 400],
      ['own role kept', 'u-admin', { role: 'admin' }, 200],
      ['unknown user', 'u-nobody', { role: 'user' }, 404],
      ['a role', 'u-user', { role: 'artist' }, 200],
    ]
    for (const [name, id, body, status] of cases) {
      const reply = await admin('PATCH', `/api/v1/admin/users/${id}`, body)
      expect({ name, status: reply.status, hasDetail: reply.body?.detail !== undefined }).toEqual({
        name,
        status,
        hasDetail: status !== 200,
      })
    }
  })
})
