// The desktop adapter: the host's download commands and the shell's file,
// folder-picker and path operations.
import { invoke } from '@/core/bridge'
import type { FileAdapter } from './types'

export class NativeFileAdapter implements FileAdapter {
  /** Sample id -> path of its copy in the host's temporary sample cache. */
  readonly tempCache = new Map<string, string>()

  async saveFile(url: string, filename: string, destFolder?: string): Promise<string | null> {
    try {
      return await invoke<string>('download_file', { url, filename, destFolder: destFolder ?? null })
    } catch (error) {
      console.error('[NativeFileAdapter] saveFile failed:', error)
      return null
    }
  }

  async openDirectory(): Promise<string | null> {
    const picked = await invoke<string | string[] | null>('pickFolder', { directory: true, multiple: false })
    if (Array.isArray(picked)) return picked[0] ?? null
    return picked ?? null
  }

  async writeFile(path: string, bytes: Uint8Array): Promise<void> {
    await invoke('writeFileBytes', { path }, { body: bytes })
  }

  async prepareForDrag(url: string, filename: string, sampleId: string): Promise<string | null> {
    const cached = this.tempCache.get(sampleId)
    if (cached !== undefined) return cached
    try {
      const path = await invoke<string>('download_to_temp', { url, filename, sampleId })
      this.tempCache.set(sampleId, path)
      return path
    } catch (error) {
      console.error('[NativeFileAdapter] prepareForDrag failed:', error)
      return null
    }
  }

  async createDir(path: string): Promise<void> {
    await invoke('makeDir', { path, recursive: true })
  }

  async clearTempCache(): Promise<void> {
    for (const [sampleId, path] of [...this.tempCache]) {
      await invoke('removePath', { path }).catch(() => {})
      this.tempCache.delete(sampleId)
    }
  }
}
