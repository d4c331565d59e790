// Tag administration in Chromium against the stand-in: create, rename,
// delete and restore, paging through added tags; the stand-in's tag rules.
import { describe, expect, it } from 'vitest'
import { apiAs, standin, standinUrl, USERS, useAppBrowser } from '../support/harness'

const openPage = useAppBrowser()
const WAIT = { timeout: 15_000 }

async function openAs(who: keyof typeof USERS, path: string) {
  const tokens = await standin.signIn(USERS[who])
  return openPage(path, { tokens })
}

describe('tag administration', () => {
  it('a user opening /admin/tags lands on "/" and the statistics are never asked', async () => {
    const { page } = await openAs('user', '/admin/tags')
    await page.waitForURL((url) => url.pathname === '/')
    await page.waitForLoadState('networkidle')
    expect(await standin.log({ path: '/api/v1/admin/tags/statistics' })).toHaveLength(0)
  })

  it('creates, renames, deletes and restores a tag', async () => {
    const { page } = await openAs('admin', '/admin/tags')
    await page.getByRole('button', { name: 'Хорошо!' }).click()
    const subtitle = () => page.getByTestId('tags-subtitle').textContent()
    await expect.poll(subtitle, WAIT).not.toBe('0 тегов')
    const before = Number((await subtitle())!.split(' ')[0])

    await page.getByTestId('tags-new').click()
    const dialog = page.getByTestId('tag-dialog')
    await dialog.getByTestId('tag-name').fill('  Dub Siren  ')
    await dialog.getByTestId('tag-name').press('Enter')
    await page.getByText('Тег создан').waitFor()
    await expect.poll(subtitle, WAIT).toBe(`${before + 1} тегов`)

    await page.getByTestId('tags-search').fill('dub')
    const row = page.locator('[data-tag="Dub Siren"]')
    await row.waitFor(WAIT)
    await row.getByTestId('tag-edit').click()
    await dialog.getByTestId('tag-name').fill('Dub Horn')
    await dialog.getByTestId('tag-category').click()
    await page.getByRole('option', { name: 'Настроение' }).click()
    await dialog.getByTestId('tag-save').click()
    await page.getByText('Тег обновлён').waitFor()
    const renamed = page.locator('[data-tag="Dub Horn"]')
    expect(await renamed.getByTestId('tag-category').textContent()).toContain('Настроение')

    page.once('dialog', (d) => void d.accept())
    await renamed.getByTestId('tag-delete').click()
    await page.getByText('Тег удалён').waitFor()
    await page.getByTestId('tags-empty').waitFor()

    await page.getByTestId('tags-restore').click()
    await page.getByText('Теги восстановлены').waitFor()
    await renamed.waitFor(WAIT)
  })

  it('pages through 120 tags', async () => {
    const admin = await apiAs('admin')
    const seeded = (await admin('GET', '/api/v1/admin/tags/statistics?limit=50')).body.total as number
    await fetch(standinUrl('/__test/tags'), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ count: 120 - seeded }),
    })
    const { page } = await openAs('admin', '/admin/tags')
    await page.getByRole('button', { name: 'Хорошо!' }).click()
    const pager = page.getByTestId('tags-pager')
    await expect.poll(() => pager.textContent(), WAIT).toContain('1–50 из 120')
    await pager.getByRole('button', { name: 'Вперёд ›' }).click()
    await pager.getByRole('button', { name: 'Вперёд ›' }).click()
    await expect.poll(() => pager.textContent(), WAIT).toContain('101–120 из 120')
    expect(await pager.textContent()).toContain('3 / 3')
    expect(await pager.getByRole('button', { name: 'Вперёд ›' }).isDisabled()).toBe(true)
  })
})

describe('tag administration in the stand-in', () => {
  it('refuses a taken name in any case, and counts public and all samples', async () => {
    const admin = await apiAs('admin')
    const first = (await admin('GET', '/api/v1/admin/tags/statistics?sort=name')).body.items[0]
    const cases: Array<[string, string, string, unknown, number]> = [
      ['taken in another case', 'POST', '/api/v1/admin/tags', { name: first.name.toUpperCase(), category: 'genre' }, 400],
      ['no name', 'POST', '/api/v1/admin/tags', { name: '  ', category: 'genre' }, 422],
      ['unknown category', 'POST', '/api/v1/admin/tags', { name: 'x1', category: 'colour' }, 422],
      ['own name kept on rename', 'PATCH', `/api/v1/admin/tags/${first.id}`, { name: first.name, category: 'mood' }, 200],
      ['unknown tag', 'PATCH', '/api/v1/admin/tags/99999', { name: 'x2', category: 'mood' }, 404],
    ]
    for (const [name, method, path, body, status] of cases) {
      expect({ name, status: (await admin(method, path, body)).status }).toEqual({ name, status })
    }
    const unused = (await admin('GET', '/api/v1/admin/tags/statistics?max_approved=0&limit=50')).body.items
    expect(unused.every((t: { approved_sample_count: number }) => t.approved_sample_count === 0)).toBe(true)
  })
})
