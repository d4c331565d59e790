// Records of the download queue and the file adapter it saves through.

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
  /**
   * The code of the gate refusal that stopped the row (in "error" only):
   * a refusal's "Скачать снова" retries every row of its pack in error for
   * it, whichever window shows it and whatever page ran the row.
   */
  refusalCode?: string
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

/** The web interface's one way to the local file system (desktop or browser). */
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
