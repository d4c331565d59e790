// Chooses the web interface's one way to the local file system: the desktop
// adapter works through the host; the browser one can only start browser
// downloads.
import { isDesktopShell } from '@/core/bridge'
import type { FileAdapter } from './types'

let adapter: Promise<FileAdapter> | null = null

/** The adapter of this environment: one instance per run, loaded on first use. */
export function getFileAdapter(): Promise<FileAdapter> {
  adapter ??= isDesktopShell
    ? import('./file-adapter.native').then((m) => new m.NativeFileAdapter())
    : import('./file-adapter.web').then((m) => new m.WebFileAdapter())
  return adapter
}
