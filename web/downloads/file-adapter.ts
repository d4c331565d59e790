// The web interface's one way to the local file system. The desktop adapter
// works through the host; the browser one can only start browser downloads.
import { isDesktopShell } from '@/core/bridge'

export interface FileAdapter {
  /** Full path of the saved file, or null (always null in a browser). */
  saveFile(url: string, filename: string, destFolder?: string): Promise<string | null>
  /** The folder the user chose, or null. */
  openDirectory(): Promise<string | null>
  /** Creates or replaces the file; fails with the platform's error. */
  writeFile(path: string, bytes: Uint8Array): Promise<void>
  /** A cached copy in the host's temporary sample cache, or null. */
  prepareForDrag(url: string, filename: string, sampleId: string): Promise<string | null>
  /** Creates the folder and its missing parents; fails with the platform's error. */
  createDir(path: string): Promise<void>
  clearTempCache(): Promise<void>
}

let adapter: Promise<FileAdapter> | null = null

/** The adapter of this environment: one instance per run, loaded on first use. */
export function getFileAdapter(): Promise<FileAdapter> {
  adapter ??= isDesktopShell
    ? import('./file-adapter.native').then((m) => new m.NativeFileAdapter())
    : import('./file-adapter.web').then((m) => new m.WebFileAdapter())
  return adapter
}
