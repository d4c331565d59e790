// A stand-in desktop bridge for browser tests: it saves nothing, answers
// the folder picker with one folder and a save with the path it would have,
// and records every call in window.__calls.
import type { Page } from 'playwright-core'

export interface HostCall {
  name: string
  args: Record<string, unknown>
}

export function recordingDesktop(folder = '/music'): string {
  return `(() => {
    const calls = (window.__calls = []);
    window.__DESKTOP_IPC__ = { invoke: async (name, args) => {
      calls.push({ name, args: JSON.parse(JSON.stringify(args ?? {})) });
      if (name === 'pickFolder') return ${JSON.stringify(folder)};
      if (name === 'download_file') return args.destFolder + '/' + args.filename;
      return null;
    } };
  })()`
}

export const hostCalls = (page: Page, name: string): Promise<HostCall[]> =>
  page.evaluate((n) => (window as unknown as { __calls: HostCall[] }).__calls.filter((c) => c.name === n), name)

export interface StoredItem {
  sampleId: string
  packId: string
  status: string
  error?: string
}

/**
 * The download queue as the window keeps it, once a write still waiting has
 * been made (writes are coalesced to one every 250 ms for a short list).
 */
export async function storedQueue(page: Page): Promise<StoredItem[]> {
  await page.waitForTimeout(400)
  return page.evaluate(() => JSON.parse(localStorage.getItem('lirvat_download_queue') ?? '[]'))
}
