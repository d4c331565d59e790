// Records of the download queue.

export type DownloadStatus = 'queued' | 'downloading' | 'done' | 'error'

/** One queued or finished download, kept in the desktop window's storage. */
export interface DownloadQueueItem {
  /** Pack id, a hyphen and the sample id: names a sample, not one download. */
  id: string
  sampleId: string
  packId: string
  packTitle: string
  title: string
  filename: string
  status: DownloadStatus
  /** 0 until done, then 100. */
  progress: number
  /** Enqueue time, milliseconds since the epoch. */
  addedAt: number
  error?: string
  savedPath?: string
}

/** What an entry point hands to `enqueue`; the queue adds the rest. */
export type DownloadEntry = Pick<DownloadQueueItem, 'id' | 'sampleId' | 'packId' | 'packTitle' | 'title' | 'filename'>

export type PackDownloadStatus = 'none' | 'done' | 'downloading' | 'queued' | 'partial'

/**
 * Which item an action is about: an id means the newest item with that id
 * (removals: every item with it); an item itself means exactly that row.
 */
export type ItemTarget = string | DownloadQueueItem
