// In a browser, /sw.js retires the offline worker of an earlier release: a page
// that worker controlled reloads once and then runs with no worker and no cache.
import { afterAll, beforeAll, expect, it } from 'vitest'
import type { Browser } from 'playwright-core'
import { appUrl, launchChromium } from '../support/harness'

// Stands for an earlier release's worker: it caches something and takes control.
const OLD_WORKER = `
self.addEventListener('install', (e) => { self.skipWaiting(); e.waitUntil(caches.open('old-release').then((c) => c.put('/cached', new Response('old')))) })
self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()))
self.addEventListener('fetch', () => {})
`

let browser: Browser

beforeAll(async () => {
  browser = await launchChromium()
})
afterAll(async () => {
  await browser?.close()
})

it('a page controlled by an old worker reloads once and ends without worker or cache', async () => {
  const context = await browser.newContext()
  // Every new document reports itself; router history updates do not count.
  await context.addInitScript(() => console.log('document-start'))
  const page = await context.newPage()
  let documents = 0
  page.on('console', (message) => {
    if (message.text() === 'document-start') documents++
  })

  // First run: the old release's worker is served as /sw.js and takes control.
  await context.route('**/sw.js', (route) =>
    route.fulfill({ status: 200, contentType: 'text/javascript', body: OLD_WORKER }),
  )
  await page.goto(appUrl('/'))
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, undefined, { timeout: 15_000 })
  expect(await page.evaluate(() => caches.keys())).toEqual(['old-release'])

  // Next start: the current /sw.js replaces it.
  await context.unroute('**/sw.js')
  documents = 0
  await page.reload()
  // The reload we asked for, then the one the retiring worker makes.
  await expect.poll(() => documents, { timeout: 15_000 }).toBe(2)
  await page.waitForLoadState('load')
  await expect
    .poll(
      () =>
        page.evaluate(async () => ({
          controlled: navigator.serviceWorker.controller !== null,
          workers: (await navigator.serviceWorker.getRegistrations()).length,
          caches: (await caches.keys()).length,
        })),
      { timeout: 15_000 },
    )
    .toEqual({ controlled: false, workers: 0, caches: 0 })
  await page.waitForTimeout(500)
  expect(documents).toBe(2)
  await context.close()
})
