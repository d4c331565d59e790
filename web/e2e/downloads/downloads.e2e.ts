// The download queue and the Downloads page in Chromium against the
// stand-in, inside a stand-in desktop bridge that records every call: the
// road from a row's download button to a done row (with the row actions'
// tooltip), the one folder prompt shared by parallel downloads, retry of the
// clicked row, and the virtual list filling the page.
import type { Page } from 'playwright-core'
import { describe, expect, it } from 'vitest'
import { USERS, standin, standinUrl, useAppBrowser } from '../support/harness'

interface Call {
  name: string
  args: Record<string, unknown>
  body?: string
}

/**
 * A desktop bridge for the page: saves nothing, answers like the host, and
 * records calls in window.__calls. The folder picker answers `picks` in
 * turn (null: cancelled), each after `pickDelayMs`.
 */
function fakeDesktop(picks: Array<string | null>, pickDelayMs = 300): string {
  return `(() => {
    const picks = ${JSON.stringify(picks)};
    const calls = (window.__calls = []);
    window.__DESKTOP_IPC__ = { invoke: async (name, args, options) => {
      const body = options && options.body ? new TextDecoder().decode(options.body) : undefined;
      calls.push({ name, args: JSON.parse(JSON.stringify(args)), body });
      if (name === 'pickFolder') {
        await new Promise((r) => setTimeout(r, ${pickDelayMs}));
        return picks.length ? picks.shift() : null;
      }
      if (name === 'download_file') {
        const answer = await fetch(args.url);
        if (!answer.ok) throw 'HTTP ' + answer.status;
        return args.destFolder + '/' + args.filename;
      }
      return null;
    } };
  })()`
}

const openPage = useAppBrowser()

/** Signed in: the list asks a signed-out user to sign in first. */
async function open(path: string, initScript: string): Promise<Page> {
  return (await openPage(path, { initScript, tokens: await standin.signIn(USERS.user) })).page
}

async function pack(count: number, title: string): Promise<{ id: string; sample_ids: string[] }> {
  const response = await fetch(standinUrl('/__test/catalogue/pack'), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ count, title }),
  })
  return response.json()
}

const calls = (page: Page, name: string): Promise<Call[]> =>
  page.evaluate((n) => (window as unknown as { __calls: Call[] }).__calls.filter((c) => c.name === n), name)

const rowStates = (page: Page) =>
  page.$$eval('[data-testid="download-row"]', (rows) =>
    rows.map((r) => `${r.querySelector('[data-testid="download-title"]')?.textContent}:${r.getAttribute('data-status')}`),
  )

async function downloadRows(page: Page, titles: string[]) {
  for (const title of titles) {
    await page.locator('[data-layout="table"] [data-asset-item]', { hasText: title }).locator('[data-slot="row-download"]').click()
  }
}

describe('downloads in a desktop window', () => {
  it('go from the row buttons into the pack folder, asking for the folder once, and show as done', async () => {
    await pack(3, 'Road')
    const page = await open('/search?q=Road', fakeDesktop(['/music']))
    await page.waitForSelector('[data-asset-item]')
    await downloadRows(page, ['Road 1', 'Road 2', 'Road 3'])
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('lirvat_download_queue') ?? '[]').filter((i: { status: string }) => i.status === 'done').length === 3)

    expect(await calls(page, 'pickFolder')).toHaveLength(1)
    expect((await calls(page, 'makeDir')).map((c) => c.args)).toEqual(Array(3).fill({ path: '/music/Road', recursive: true }))
    const readmes = await calls(page, 'writeFileBytes')
    expect(readmes.map((c) => c.args.path)).toEqual(['/music/Road/readme.txt'])
    const today = new Date().toISOString().slice(0, 10)
    expect(readmes[0].body).toBe(`Сэмплы скачаны с LIRVAT — https://lirvat.ru\nПак: Road\nДата: ${today}\n`)
    const saves = (await calls(page, 'download_file')).map((c) => `${c.args.destFolder}|${c.args.filename}`).sort()
    expect(saves).toEqual(['/music/Road|Road 1.mp3', '/music/Road|Road 2.flac', '/music/Road|Road 3.wav'])
    const tags = (await calls(page, 'write_audio_metadata')).map((c) => c.args).sort((a, b) => String(a.title).localeCompare(String(b.title)))
    expect(tags[0]).toMatchObject({ filePath: '/music/Road/Road 1.mp3', title: 'Road 1', artist: 'Road' })

    await page.locator('a[href="/downloads"]').first().click()
    await page.waitForSelector('[data-testid="download-row"]')
    expect(await page.textContent('[data-testid="download-folder"]')).toBe('/music')
    expect(await page.textContent('[data-testid="download-group"]')).toBe('Road')
    expect((await rowStates(page)).sort()).toEqual(['Road 1:done', 'Road 2:done', 'Road 3:done'])
    const row = page.locator('[data-testid="download-row"]', { hasText: 'Road 2' })
    await row.hover()
    await row.locator('[aria-label="Показать в папке"]').hover()
    await page.waitForSelector('[data-testid="action-tooltip"] [role="tooltip"]:text-is("Показать в папке")')
    await row.locator('[aria-label="Показать в папке"]').click()
    await page.waitForFunction(() => (window as unknown as { __calls: Call[] }).__calls.some((c) => c.name === 'reveal_in_folder'))
    expect((await calls(page, 'reveal_in_folder')).map((c) => c.args)).toEqual([{ path: '/music/Road/Road 2.flac' }])
  })

  it('fail every item waiting on a cancelled folder prompt once, and retry the clicked row', async () => {
    const { id } = await pack(2, 'Cancel')
    const page = await open(`/sample-pack/${id}`, fakeDesktop([null, '/picked']))
    // The whole pack goes into the queue at once, so both items run in one group.
    await page.locator('[data-slot="pack-download"]').click()
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('lirvat_download_queue') ?? '[]').filter((i: { status: string }) => i.status === 'error').length === 2)
    expect(await calls(page, 'pickFolder')).toHaveLength(1)

    await page.locator('a[href="/downloads"]').first().click()
    await page.waitForSelector('[data-testid="download-row"]')
    expect(await page.$$eval('[data-testid="download-error"]', (e) => e.map((x) => x.textContent))).toEqual([
      'Папка для скачивания не выбрана',
      'Папка для скачивания не выбрана',
    ])
    expect(await page.textContent('[data-tab="error"]')).toContain('2')
    const row = page.locator('[data-testid="download-row"]', { hasText: 'Cancel 1' })
    await row.hover()
    await row.locator('[aria-label="Повторить"]').click()
    await page.waitForFunction(() => document.querySelector('[data-testid="download-folder"]')?.textContent === '/picked')
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="download-row"][data-status="done"]').length === 1)
    expect((await rowStates(page)).sort()).toEqual(['Cancel 1:done', 'Cancel 2:error'])
  })

  it('keep the tabs and the clear button on one line in a narrow window', async () => {
    const { sample_ids } = await pack(4, 'Narrow')
    const item = (sampleId: string, status: string) => ({
      id: `p1-${sampleId}`,
      sampleId,
      packId: 'p1',
      packTitle: 'Narrow',
      title: sampleId,
      filename: `${sampleId}.wav`,
      status,
      progress: 0,
      addedAt: Date.UTC(2025, 0, 1),
      ...(status === 'error' ? { error: 'HTTP 500' } : {}),
    })
    // Every tab with a count: the real samples stay active while the folder prompt waits.
    const queue = [...sample_ids.map((id) => item(id, 'queued')), item('old-1', 'done'), item('old-2', 'error')]
    const seed = `localStorage.setItem('lirvat_download_queue', ${JSON.stringify(JSON.stringify(queue))});`
    const page = await open('/downloads', `${seed}${fakeDesktop([], 60_000)}`)
    await page.setViewportSize({ width: 600, height: 800 })
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="tab-count"]').length === 4)
    const boxes = await page.$$eval('[role="tab"], [data-testid="clear-history"]', (elements) =>
      elements.map((e) => e.getBoundingClientRect()).map((r) => ({ top: r.top, bottom: r.bottom, right: r.right })),
    )
    expect(boxes).toHaveLength(5)
    // One line of text each, side by side, all inside the window.
    for (const box of boxes) expect(box.bottom - box.top).toBeLessThan(44)
    expect(new Set(boxes.slice(0, 4).map((box) => Math.round(box.top))).size).toBe(1)
    expect(Math.max(...boxes.map((box) => box.right))).toBeLessThanOrEqual(600)
    expect(await page.textContent('[data-testid="clear-history"]')).toContain('Очистить историю')
  })

  it('build only the rows in view of a long history, in a list that fills the page', async () => {
    const history = Array.from({ length: 400 }, (_, i) => ({
      id: `p${i % 4}-s${i}`,
      sampleId: `s${i}`,
      packId: `p${Math.floor(i / 100)}`,
      packTitle: `Pack ${Math.floor(i / 100)}`,
      title: `Item ${i}`,
      filename: `Item ${i}.wav`,
      status: i % 10 === 0 ? 'error' : 'done',
      progress: 100,
      addedAt: Date.UTC(2025, 0, 1),
      ...(i % 10 === 0 ? { error: 'HTTP 500' } : { savedPath: `/music/Item ${i}.wav` }),
    }))
    const seed = `localStorage.setItem('lirvat_download_queue', ${JSON.stringify(JSON.stringify(history))}); localStorage.setItem('lirvat_download_folder', '/music');`
    const page = await open('/downloads', `${seed}${fakeDesktop([])}`)
    await page.waitForSelector('[data-testid="download-row"]')
    const built = await page.$$eval('[data-testid="download-row"]', (rows) => rows.length)
    expect(built).toBeGreaterThan(10)
    expect(built).toBeLessThan(60)
    const list = await page.locator('[data-testid="downloads-list"]').boundingBox()
    expect(list!.y + list!.height).toBeGreaterThan(700)
    expect(list!.y + list!.height).toBeLessThanOrEqual(800)
    expect(await page.$$eval('[data-testid="tab-count"]', (c) => c.map((x) => x.textContent))).toEqual(['400', '360', '40'])

    await page.locator('[data-testid="downloads-list"]').evaluate((el) => (el.scrollTop = el.scrollHeight))
    await page.waitForSelector('[data-testid="download-row"]:has-text("Item 399")')
    expect(await page.isVisible('[data-testid="download-row"]:has-text("Item 399")')).toBe(true)

    await page.click('[data-tab="error"]')
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="download-row"][data-status="done"]').length === 0)
    const errors = await rowStates(page)
    expect(errors.slice(0, 3)).toEqual(['Item 0:error', 'Item 10:error', 'Item 20:error'])
    expect(errors.every((row) => row.endsWith(':error'))).toBe(true)
  })
})
