// The admin console's frame and the worker monitor in Chromium against the
// stand-in, signed in as each role.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { standin, USERS, useAppBrowser } from '../support/harness'
import { steerWorker } from './support'

const openPage = useAppBrowser()

const pathOf = (page: Page) => new URL(page.url()).pathname

async function openAs(who: keyof typeof USERS, path: string) {
  const tokens = await standin.signIn(USERS[who])
  return openPage(path, { tokens })
}

describe('admin console', () => {
  it('an administrator opening /admin lands on the upload page inside the admin frame', async () => {
    const { page } = await openAs('admin', '/admin')
    await page.waitForURL((url) => url.pathname === '/admin/upload')
    await page.locator('[data-testid="admin-layout"]').waitFor()
  })

  it('a user opening /admin/worker lands on "/" and the worker is never asked', async () => {
    const { page } = await openAs('user', '/admin/worker')
    await page.waitForURL((url) => url.pathname === '/')
    await page.waitForLoadState('networkidle')
    expect(pathOf(page)).toBe('/')
    expect(await standin.log({ path: '/api/v1/admin/stats/worker' })).toHaveLength(0)
  })

  it('the worker page shows a job wait, run and pass', async () => {
    await steerWorker({ paused: true, enqueue: 'recalculate_pack_tags' })
    const { page } = await openAs('admin', '/admin/worker')
    const queued = page.getByTestId('worker-queued')
    const running = page.getByTestId('worker-running')
    const complete = page.locator('[data-counter="complete"] .admin-stat-value')
    const refresh = page.getByTestId('worker-refresh')

    await expect.poll(() => queued.getByTestId('job-name').allTextContents()).toEqual(['recalculate pack tags'])
    expect(await running.textContent()).toContain('Нет активных задач')

    await steerWorker({ steps: 1 })
    await refresh.click()
    await expect.poll(() => running.getByTestId('job-name').allTextContents()).toEqual(['recalculate pack tags'])
    expect(await queued.textContent()).toContain('Очередь пуста')

    await steerWorker({ steps: 1 })
    await refresh.click()
    await expect.poll(() => complete.textContent()).toBe('1')
    expect(await running.textContent()).toContain('Нет активных задач')
  })
})
