// The browser adapter: a file can only go to the browser's own download.
import { saveBlob } from '@/core/saveBlob'
import type { FileAdapter } from './types'

export class WebFileAdapter implements FileAdapter {
  /** Starts a browser download; the browser never tells where it went. */
  async saveFile(url: string, filename: string, _destFolder?: string): Promise<string | null> {
    const answer = await fetch(url, { mode: 'cors' })
    if (!answer.ok) return null
    saveBlob(await answer.blob(), filename)
    return null
  }

  async openDirectory(): Promise<string | null> {
    return null
  }

  async writeFile(): Promise<void> {}

  async prepareForDrag(): Promise<string | null> {
    return null
  }

  async createDir(): Promise<void> {}

  async clearTempCache(): Promise<void> {}
}
