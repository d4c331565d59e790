// Refused downloads in a desktop window (a stand-in bridge) against the
// stand-in's gated pack "Ночной город": a row's download and the whole pack
// each explain the refusal once, the items still fail, "Скачать снова" goes
// back through the queue, and a drag refused by the gate says so too.
import type { Page } from 'playwright-core'
import { describe, expect, it } from 'vitest'
import { hostCalls, recordingDesktop, storedQueue } from '../support/desktop'
import { type Role, standin, standinUrl, USERS, useAppBrowser } from '../support/harness'

const GATED_PACK = 'pack-1'
const CHANNEL = '@night_city_samples'
// The stand-in's reason for a refusal to a user without Telegram.
const NOT_LINKED = 'Привяжите Telegram, чтобы скачивать этот пак'

/** Counts every time a gate dialog appears, in window.__gateDialogs. */
const COUNT_DIALOGS = `(() => {
  window.__gateDialogs = 0;
  new MutationObserver((changes) => {
    for (const change of changes) for (const node of change.addedNodes) {
      if (node.nodeType === 1 && (node.matches('[data-testid="gate-dialog"]') || node.querySelector('[data-testid="gate-dialog"]'))) window.__gateDialogs++;
    }
  }).observe(document, { childList: true, subtree: true });
})()`

const openPage = useAppBrowser()

async function openAs(role: Role, path: string, seed = ''): Promise<Page> {
  const tokens = await standin.signIn(USERS[role])
  const { page } = await openPage(path, { tokens, initScript: `${seed}${recordingDesktop()};${COUNT_DIALOGS};` })
  await page.waitForSelector('[data-layout="table"] [data-asset-item]')
  return page
}

const dialogsShown = (page: Page): Promise<number> => page.evaluate(() => (window as unknown as { __gateDialogs: number }).__gateDialogs)

async function dialog(page: Page) {
  const shown = page.locator('[data-testid="gate-dialog"]')
  await shown.waitFor()
  return {
    title: (await shown.getByRole('heading').innerText()).trim(),
    text: (await shown.locator('p').first().innerText()).trim(),
    buttons: (await shown.getByRole('button').allInnerTexts()).map((t) => t.trim()).filter((t) => t && t !== 'Close'),
  }
}

const noneActive = (page: Page) =>
  page.waitForFunction(() =>
    JSON.parse(localStorage.getItem('lirvat_download_queue') ?? '[]').every((i: { status: string }) => i.status === 'done' || i.status === 'error'),
  )

async function packSamples(packId = GATED_PACK): Promise<string[]> {
  const list = await (await fetch(standinUrl(`/api/v1/samples?pack_id=${packId}&limit=50`))).json()
  return list.items.map((s: { id: string }) => s.id)
}

/** Opens the gated pack as `role` and presses download on its first sample; the dialog that follows. */
async function downloadFirstAs(role: Role) {
  const page = await openAs(role, `/sample-pack/${GATED_PACK}`)
  const [first] = await packSamples()
  await page.locator(`[data-asset-item="${first}"] [data-slot="row-download"]`).click()
  return { page, first, shown: await dialog(page) }
}

describe('a gated pack in the desktop window', () => {
  it('explains a row download and a whole-pack download once each; the items fail with the reason', async () => {
    const { page, first, shown } = await downloadFirstAs('user')
    expect(shown).toEqual({
      title: 'Скачивание недоступно',
      text: 'Чтобы скачать этот пак, привяжите аккаунт Telegram.',
      buttons: ['Привязать Telegram'],
    })
    await noneActive(page)
    expect((await storedQueue(page)).map((item) => `${item.status}:${item.error}`)).toEqual([`error:${NOT_LINKED}`])

    // The service's link is a path of its site: the window's own profile page, where Telegram is linked.
    await page.getByRole('button', { name: 'Привязать Telegram' }).click()
    await page.locator('[data-testid="gate-dialog"]').waitFor({ state: 'detached' })
    await page.waitForURL((url) => url.pathname === '/profile')
    expect(await hostCalls(page, 'openExternal')).toEqual([])
    await page.goBack()
    await page.waitForSelector('[data-layout="table"] [data-asset-item]')

    // One sample's refusal comes late: the dialog the pack raised is closed by then.
    await standin.fault({ method: 'GET', path: `/api/v1/samples/${first}/download`, delayMs: 2000, times: 1 })
    await page.locator('[data-slot="pack-download"]').click()
    await dialog(page)
    await page.keyboard.press('Escape')
    await page.locator('[data-testid="gate-dialog"]').waitFor({ state: 'detached' })
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('lirvat_download_queue') ?? '[]').length === 7)
    await noneActive(page)
    await page.waitForTimeout(300)
    expect(await dialogsShown(page)).toBe(2)
    const queue = await storedQueue(page)
    expect(queue.every((item) => item.status === 'error' && item.error === NOT_LINKED)).toBe(true)
    expect(await hostCalls(page, 'download_file')).toEqual([])
  })

  it('offers the channel, and "Скачать снова" fetches the refused sample through the queue once subscribed', async () => {
    const { page, first, shown } = await downloadFirstAs('telegram')
    expect(shown).toMatchObject({
      text: 'Подпишитесь на канал автора, чтобы скачать.',
      buttons: ['Открыть канал', 'Скачать снова'],
    })
    await page.getByRole('button', { name: 'Открыть канал' }).click()
    await page.waitForFunction(() => (window as unknown as { __calls: Array<{ name: string }> }).__calls.some((c) => c.name === 'openExternal'))
    expect((await hostCalls(page, 'openExternal')).map((call) => call.args.url)).toEqual(['https://t.me/night_city_samples'])
    await noneActive(page)

    const subscribe = await fetch(standinUrl('/__test/subscriptions'), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: USERS.telegram.email, channel: CHANNEL }),
    })
    expect(subscribe.ok).toBe(true)
    await page.getByRole('button', { name: 'Скачать снова' }).click()
    await page.locator('[data-testid="gate-dialog"]').waitFor({ state: 'detached' })
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('lirvat_download_queue') ?? '[]')[0]?.status === 'done')
    // The same row, retried: no second item.
    expect((await storedQueue(page)).map((item) => `${item.sampleId}:${item.status}`)).toEqual([`${first}:done`])
    expect((await hostCalls(page, 'download_file')).map((call) => call.args.destFolder)).toEqual(['/music/Ночной город'])
    expect(await dialogsShown(page)).toBe(1)
  })

  it('explains a refusal of another pack that came while the dialog was open, once it closes', async () => {
    const failed = (pack: { id: string; title: string }, sampleId: string, addedAt: number) => ({
      id: `${pack.id}-${sampleId}`, sampleId, packId: pack.id, packTitle: pack.title, title: pack.title,
      filename: 'x.wav', status: 'error', progress: 0, addedAt, error: 'Ошибка сохранения файла',
    })
    const [night] = await packSamples()
    const [tape] = await packSamples('pack-4')
    const rows = [failed({ id: GATED_PACK, title: 'Ночной город' }, night, 2), failed({ id: 'pack-4', title: 'Lo-Fi Tapes' }, tape, 1)]
    const seed = `localStorage.setItem('lirvat_download_queue', ${JSON.stringify(JSON.stringify(rows))}); localStorage.setItem('lirvat_download_folder', '/music');`
    const tokens = await standin.signIn(USERS.user)
    const { page } = await openPage('/downloads', { tokens, initScript: `${seed}${recordingDesktop()};${COUNT_DIALOGS};` })
    const row = (title: string) => page.locator('[data-testid="download-row"]', { has: page.getByText(title, { exact: true }) })
    await row('Lo-Fi Tapes').waitFor()

    // The other pack's refusal comes late, while the first pack's dialog is open.
    await standin.fault({ method: 'GET', path: `/api/v1/samples/${tape}/download`, delayMs: 1500, times: 1 })
    await row('Lo-Fi Tapes').getByRole('button', { name: 'Повторить' }).click()
    await row('Ночной город').getByRole('button', { name: 'Повторить' }).click()
    await dialog(page)
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('lirvat_download_queue') ?? '[]').every((i: { error?: string }) => i.error?.startsWith('Привяжите')))
    expect(await dialogsShown(page)).toBe(1)

    await page.keyboard.press('Escape')
    await expect.poll(() => dialogsShown(page)).toBe(2)
    await page.locator('[data-testid="gate-dialog"]').waitFor()
    await page.keyboard.press('Escape')
    await page.locator('[data-testid="gate-dialog"]').waitFor({ state: 'detached' })
    await page.waitForTimeout(300)
    expect(await dialogsShown(page)).toBe(2)
  })

  it('explains a sample that failed some other way, was retried and then refused', async () => {
    const list = await (await fetch(standinUrl(`/api/v1/samples?pack_id=${GATED_PACK}&limit=50`))).json()
    const first = list.items[0] as { id: string; title: string }
    const page = await openAs('user', `/sample-pack/${GATED_PACK}`)
    // Still running when the others are refused, then failing for another cause.
    await standin.fault({ method: 'GET', path: `/api/v1/samples/${first.id}/download`, status: 500, delayMs: 1000, times: 1 })
    await page.locator('[data-slot="pack-download"]').click()
    await dialog(page)
    await page.keyboard.press('Escape')
    await page.waitForFunction((id) => JSON.parse(localStorage.getItem('lirvat_download_queue') ?? '[]').find((i: { sampleId: string }) => i.sampleId === id)?.status === 'error', first.id)
    await noneActive(page)
    const failed = (await storedQueue(page)).find((item) => item.sampleId === first.id)
    expect(failed?.error).toBe('Не удалось получить ссылку')
    expect(await dialogsShown(page)).toBe(1)

    await page.locator('a[href="/downloads"]').first().click()
    const row = page.locator('[data-testid="download-row"]', { has: page.getByText(first.title, { exact: true }) })
    await row.getByRole('button', { name: 'Повторить' }).click()
    expect(await dialog(page)).toMatchObject({ text: 'Чтобы скачать этот пак, привяжите аккаунт Telegram.' })
    expect(await dialogsShown(page)).toBe(2)
  })

  it('explains a drag of a downloaded sample that the gate now refuses', async () => {
    const [first] = await packSamples()
    const done = [{ id: `${GATED_PACK}-${first}`, sampleId: first, packId: GATED_PACK, packTitle: 'Ночной город', title: 'x', filename: 'x.wav', status: 'done', progress: 100, addedAt: 1, savedPath: '/music/Ночной город/x.wav' }]
    const seed = `localStorage.setItem('lirvat_download_queue', ${JSON.stringify(JSON.stringify(done))}); localStorage.setItem('lirvat_download_folder', '/music');`
    const page = await openAs('user', `/sample-pack/${GATED_PACK}`, seed)
    const box = (await page.locator(`[data-asset-item="${first}"] [data-slot="row-duration"]`).boundingBox())!
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2)
    await page.mouse.down()
    await page.mouse.move(box.x + box.width / 2 + 20, box.y + box.height / 2, { steps: 4 })
    expect(await dialog(page)).toMatchObject({ text: 'Чтобы скачать этот пак, привяжите аккаунт Telegram.' })
    await page.mouse.up()
    expect(await hostCalls(page, 'download_file')).toEqual([])
    expect(await hostCalls(page, 'startFileDrag')).toEqual([])
  })
})
