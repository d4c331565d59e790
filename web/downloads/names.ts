// Names the download folder gets on disk: pack folders, file names, the
// queue id of a sample.
import type { SampleRecord } from '@/core/api/types'
import type { DownloadEntry } from './types'

const UNSAFE_IN_NAME = /[/\\:*?"<>|]/g

/** Replaces the nine characters no file name may hold by "_". */
export function replaceUnsafe(text: string): string {
  return text.replace(UNSAFE_IN_NAME, '_')
}

/** The name the host saves a file under: unsafe characters replaced, ends trimmed. */
export function hostFileName(name: string): string {
  return replaceUnsafe(name).trim()
}

/** A folder directly inside the download folder, never "", "." or "..". */
export function packFolderName(packTitle: string): string {
  const name = replaceUnsafe(packTitle).trim()
  return name === '' || name === '.' || name === '..' ? 'lirvat-pack' : name
}

export function packFolderPath(downloadFolder: string, packTitle: string): string {
  return `${downloadFolder}/${packFolderName(packTitle)}`
}

/** Text after the last "." of the last path segment; "wav" when there is none. */
export function fileExtension(filePath: string | null | undefined): string {
  if (!filePath) return 'wav'
  const segment = filePath.slice(filePath.lastIndexOf('/') + 1)
  const dot = segment.lastIndexOf('.')
  return dot < 0 ? 'wav' : segment.slice(dot + 1)
}

export const UNKNOWN_PACK_ID = 'unknown'
export const DEFAULT_PACK_TITLE = 'LIRVAT'

/** The queue entry the download action makes of one sample. */
export function queueEntryFor(sample: SampleRecord): DownloadEntry {
  const packId = sample.sample_pack?.id || UNKNOWN_PACK_ID
  return {
    id: `${packId}-${sample.id}`,
    sampleId: sample.id,
    packId,
    packTitle: sample.sample_pack?.title || DEFAULT_PACK_TITLE,
    title: sample.title,
    filename: `${hostFileName(sample.title)}.${fileExtension(sample.file_path)}`,
  }
}

/** The name a dragged sample is saved under (no trimming, unlike the queue). */
export function dragFileName(sample: Pick<SampleRecord, 'filename' | 'title'>): string {
  return sample.filename || `${replaceUnsafe(sample.title)}.wav`
}

export const DRAG_PACK_TITLE = 'lirvat'
