// "Показать в папке" from any row: when the desktop cannot show the file (no
// file manager), the window says so once, naming the file so it can still be
// found.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { useDownloadStore } from './downloadStore'
import type { ItemTarget } from './types'

export const REVEAL_FAILED_TITLE = 'Папка не открыта'

export const useRevealStore = defineStore('reveal', () => {
  const failure = ref<{ path: string; reason: string } | null>(null)

  async function reveal(target: ItemTarget): Promise<void> {
    const failed = await useDownloadStore().revealInFolder(target)
    if (failed) failure.value = failed
  }

  function dismiss(): void {
    failure.value = null
  }

  return { failure, reveal, dismiss }
})
