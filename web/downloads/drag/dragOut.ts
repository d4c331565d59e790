// Dragging a downloaded sample out of the window: save it afresh into its
// pack folder, then hand the file to the operating system's drag with an
// image made from the pack cover; where the drag cannot start, show the
// file in the file manager instead.
import type { SampleRecord } from '@/core/api/types'
import type { ShownGateError } from '@/catalogue/download'
import { Channel, invoke } from '@/core/bridge'
import { useSampleStore } from '@/catalogue/sampleStore'
import { useDownloadStore } from '../downloadStore'
import { getFileAdapter } from '../file-adapter'
import { requestLink } from '../link'
import { DRAG_PACK_TITLE, dragFileName, packFolderPath, queueEntryFor } from '../names'
import { cacheCoverImage, composeDragIcon, getInvisibleDragIcon } from './dragImages'
import { removeDragPreview } from './dragPreview'

export const REVEAL_HINT = 'Папка открыта — перетащите файл в DAW'

async function dragIcon(coverUrl?: string | null, packId?: string | null): Promise<string> {
  if (!coverUrl || !packId) return getInvisibleDragIcon()
  const cover = await cacheCoverImage(coverUrl, packId)
  return cover ? composeDragIcon(cover, packId) : getInvisibleDragIcon()
}

/** `nativeDrag` false: the file was revealed in the file manager instead. */
export async function startNativeDrag(
  path: string,
  coverUrl?: string | null,
  packId?: string | null,
): Promise<{ nativeDrag: boolean }> {
  try {
    const icon = await dragIcon(coverUrl, packId)
    console.info('[drag] Calling startDrag with:', { item: path, icon })
    await invoke('startFileDrag', { items: [path], icon, onEvent: new Channel(() => {}) })
    console.info('[drag] startDrag completed successfully')
    return { nativeDrag: true }
  } catch (error) {
    console.error('[drag] startDrag failed:', error)
    try {
      await invoke('reveal_in_folder', { path })
    } catch (revealError) {
      console.error('[drag] reveal_in_folder failed:', revealError)
    }
    return { nativeDrag: false }
  }
}

/**
 * Saves the sample and starts the drag. `onRevealed` runs when the file was
 * shown in the file manager instead. Writes no tags and no readme and leaves
 * the queue alone.
 */
export async function dragSampleOut(
  sample: SampleRecord,
  coverUrl: string | null,
  packId: string | null,
  onRevealed: () => void,
): Promise<void> {
  const filename = dragFileName(sample)
  const downloads = useDownloadStore()
  // A refused drag says why; "Скачать снова" fetches the sample again through the queue.
  const refused = (gate: ShownGateError) =>
    useSampleStore().showDownloadGate(gate, () => downloads.enqueue(queueEntryFor(sample)))
  const url = await requestLink(sample.id, refused).catch(() => null)
  if (!url) return
  const adapter = await getFileAdapter()
  const folder = downloads.downloadFolder
  if (folder) {
    const packFolder = packFolderPath(folder, sample.sample_pack?.title || DRAG_PACK_TITLE)
    try {
      await adapter.createDir(packFolder)
    } catch (error) {
      console.warn('[drag] pack folder not created:', error)
      return
    }
    // Never over another sample's file that happens to have the same name.
    const saved = await adapter.saveFile(url, downloads.fileNameFor(packFolder, sample.id, filename), packFolder)
    if (saved) {
      const { nativeDrag } = await startNativeDrag(saved, coverUrl, packId)
      removeDragPreview()
      if (!nativeDrag) onRevealed()
      return
    }
  }
  await adapter.saveFile(url, filename)
  removeDragPreview()
}
