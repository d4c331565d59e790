// What the rest of the interface uses from the downloads area.
export { useDownloadStore, LINK_FAILED, NO_FOLDER, SAVE_FAILED } from './downloadStore'
export { useDownloadAction } from './downloadAction'
export { getFileAdapter, type FileAdapter } from './file-adapter'
export { packFolderName, queueEntryFor, dragFileName } from './names'
export { CONCURRENCY, QUEUE_PERSIST_KEY, DOWNLOAD_FOLDER_KEY } from './queue'
export type { DownloadEntry, DownloadQueueItem, DownloadStatus, ItemTarget, PackDownloadStatus } from './types'
