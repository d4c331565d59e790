// The one download entry of sample rows, the sample page, the profile lists
// and the player bar: the queue on the desktop, a browser download elsewhere.
import type { SampleRecord } from '@/core/api/types'
import { isDesktopShell } from '@/core/bridge'
import { useSampleStore } from '@/catalogue'
import { useDownloadStore } from './downloadStore'
import { queueEntryFor } from './names'

export function useDownloadAction() {
  const downloads = useDownloadStore()
  const samples = useSampleStore()

  async function downloadSample(sample: SampleRecord): Promise<void> {
    // The queue asks for a folder when the item's turn comes, not here.
    if (isDesktopShell) downloads.enqueue(queueEntryFor(sample))
    else await samples.requestDownload(sample.id, sample.title)
  }

  return { downloadSample }
}
