// The "Скачать" of the "not downloaded" prompt. On the desktop the sample
// goes into the download queue, so that it counts as downloaded for the
// next drag; in a browser the sample store's own path runs.
import type { SampleRecord } from '@/core/api/types'
import { isDesktopShell } from '@/core/bridge'
import { useSampleStore } from '@/catalogue'
import { useDownloadStore } from '../downloadStore'
import { queueEntryFor } from '../names'

let promptSample: SampleRecord | null = null

/** The row that raised the prompt knows the whole record; keep it for the answer. */
export function rememberPromptSample(sample: SampleRecord): void {
  promptSample = sample
}

export async function downloadForDragPrompt(): Promise<void> {
  const samples = useSampleStore()
  if (!isDesktopShell) return samples.downloadAndDrag()
  const sampleId = samples.pendingDragSampleId
  samples.dismissDragRequiresDownloadDialog()
  if (!sampleId) return
  const sample = promptSample?.id === sampleId ? promptSample : await samples.getSample(sampleId)
  promptSample = null
  if (sample) useDownloadStore().enqueue(queueEntryFor(sample))
}
