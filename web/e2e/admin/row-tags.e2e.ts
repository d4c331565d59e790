// The administrators' row tag editor in Chromium against the stand-in, on the
// sample administration page and in step 3 of the upload wizard: a removed
// chip is saved as PATCH {tag_ids}, the service's answer replaces the row,
// and a refusal is reported with the page's fallback text.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { apiAs, standin, USERS, useAppBrowser } from '../support/harness'

const openPage = useAppBrowser()
const WAIT = { timeout: 15_000 }
const PATCH_PATH = '/api/v1/admin/samples/:id'

const PAGES = [
  { name: 'sample administration', path: '/admin/samples', fallback: 'Error' },
  { name: 'upload wizard step 3', path: '/admin/upload?packId=pack-1', fallback: 'Ошибка сохранения тегов' },
]

const toastTexts = (page: Page) => page.locator('[data-testid="admin-toasts"] [role="status"]').allTextContents()

interface Sample {
  id: string
  title: string
  tags: Array<{ id: number; name: string }>
}

/** The first row whose editor shows at least two chips, and its sample as the service has it. */
async function rowWithTags(page: Page): Promise<Sample> {
  await page.locator('[data-slot="tag-editor-chip"]').first().waitFor(WAIT)
  const admin = await apiAs('admin')
  for (const row of await page.locator('[data-asset-item]').all()) {
    if ((await row.locator('[data-slot="tag-editor-chip"]').count()) < 2) continue
    const id = (await row.getAttribute('data-asset-item'))!
    return (await admin('GET', `/api/v1/samples/${id}`)).body as Sample
  }
  throw new Error('no row with two tags')
}

describe('admin row tag editor', () => {
  for (const { name, path, fallback } of PAGES) {
    it(`${name}: saves the row's tags, shows the service's answer, reports a refusal as "${fallback}"`, async () => {
      const tokens = await standin.signIn(USERS.admin)
      const { page } = await openPage(path, { tokens })
      const sample = await rowWithTags(page)
      const row = page.locator(`[data-asset-item="${sample.id}"]`)
      const chips = () => row.locator('[data-slot="tag-editor-chip"]').allTextContents().then((all) => all.map((t) => t.trim()))
      const [first, ...kept] = sample.tags

      // The service answers with a row that differs from the one edited: the answer is what shows.
      const answer = { ...sample, title: 'Ответ сервиса', tags: kept }
      await standin.fault({ method: 'PATCH', path: PATCH_PATH, status: 200, body: answer, times: 1 })
      await standin.clearLog()
      await row.locator('[data-slot="tag-editor-chip"]', { hasText: first.name }).dispatchEvent('mousedown')
      await expect.poll(() => standin.log({ method: 'PATCH', path: PATCH_PATH }), WAIT).toHaveLength(1)
      const [saved] = await standin.log({ method: 'PATCH', path: PATCH_PATH })
      expect(saved.path).toBe(`/api/v1/admin/samples/${sample.id}`)
      expect(JSON.parse(saved.body)).toEqual({ tag_ids: kept.map((t) => t.id) })
      await expect.poll(() => row.textContent(), WAIT).toContain('Ответ сервиса')
      expect(await chips()).toEqual(kept.map((t) => t.name))

      // A refusal without a detail: the page's own text.
      await standin.fault({ method: 'PATCH', path: PATCH_PATH, status: 500, body: {}, times: 1 })
      await row.locator('[data-slot="tag-editor-chip"]', { hasText: kept[0].name }).dispatchEvent('mousedown')
      await expect.poll(() => toastTexts(page), WAIT).toContain(fallback)
      await expect.poll(() => row.textContent()).toContain('Ответ сервиса')
    })
  }
})
