// The download folder: chosen once, kept in storage, the same in every
// window, asked for by one prompt at a time.
import { onScopeDispose, ref, watch } from 'vue'
import { isDesktopShell } from '@/core/bridge'
import { getFileAdapter } from './file-adapter'
import { DOWNLOAD_FOLDER_KEY } from './queue'
import { readStorage, writeStorage } from './storedList'

export type DownloadFolder = ReturnType<typeof useDownloadFolder>

/** `onPicked` runs with a folder the user has just chosen, before anyone waiting for it goes on. */
export function useDownloadFolder(onPicked: (path: string) => void = () => {}) {
  const downloadFolder = ref<string | null>(readStorage(DOWNLOAD_FOLDER_KEY))
  watch(downloadFolder, (folder) => writeStorage(DOWNLOAD_FOLDER_KEY, folder), { flush: 'sync' })

  // The folder chosen in another window is this one's too.
  function followFolder(event: StorageEvent): void {
    if (event.key === DOWNLOAD_FOLDER_KEY && event.newValue !== downloadFolder.value) downloadFolder.value = event.newValue
  }
  if (isDesktopShell) window.addEventListener('storage', followFolder)
  onScopeDispose(() => window.removeEventListener('storage', followFolder))

  /** One folder prompt at a time: items that need a folder together share it. */
  let folderPrompt: Promise<string | null> | null = null

  function pickDownloadFolder(): Promise<string | null> {
    if (!isDesktopShell) return Promise.resolve(null)
    folderPrompt ??= (async () => {
      const picked = await (await getFileAdapter()).openDirectory()
      if (picked) {
        downloadFolder.value = picked
        onPicked(picked)
      }
      return picked
    })().finally(() => {
      folderPrompt = null
    })
    return folderPrompt
  }

  async function ensureDownloadFolder(): Promise<string | null> {
    if (!isDesktopShell) return null
    return downloadFolder.value ?? pickDownloadFolder()
  }

  return { downloadFolder, pickDownloadFolder, ensureDownloadFolder }
}
