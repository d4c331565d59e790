// Every file of a drop, folders walked to the bottom through the
// file-system entries of the drop's items.

/**
 * The files of a drop. Entries must be taken while the drop event is being
 * handled, so call this from the handler itself. A file or folder that cannot
 * be read is skipped; each file keeps its path below the drop as
 * `webkitRelativePath` ("folder/Sub/b.mp3"), as a folder picker gives it.
 */
export async function collectDroppedFiles(items: ArrayLike<DataTransferItem>): Promise<File[]> {
  const entries: FileSystemEntry[] = []
  for (const item of Array.from(items)) {
    const entry = item.kind === 'file' ? item.webkitGetAsEntry?.() : null
    if (entry) entries.push(entry)
  }
  const files: File[] = []
  await Promise.all(entries.map((entry) => walk(entry, files)))
  return files
}

async function walk(entry: FileSystemEntry, files: File[]): Promise<void> {
  try {
    if (entry.isFile) {
      files.push(withRelativePath(await fileOf(entry as FileSystemFileEntry), entry.fullPath))
    } else if (entry.isDirectory) {
      const reader = (entry as FileSystemDirectoryEntry).createReader()
      // A reader hands a large folder over in batches; an empty one ends it.
      for (let batch = await readBatch(reader); batch.length; batch = await readBatch(reader)) {
        await Promise.all(batch.map((child) => walk(child, files)))
      }
    }
  } catch {
    // Unreadable: skipped, the rest of the drop still counts.
  }
}

function fileOf(entry: FileSystemFileEntry): Promise<File> {
  return new Promise((resolve, reject) => entry.file(resolve, reject))
}

function readBatch(reader: FileSystemDirectoryReader): Promise<FileSystemEntry[]> {
  return new Promise((resolve, reject) => reader.readEntries(resolve, reject))
}

function withRelativePath(file: File, fullPath: string): File {
  const path = fullPath.replace(/^\/+/, '')
  if (!file.webkitRelativePath && path.includes('/')) {
    Object.defineProperty(file, 'webkitRelativePath', { value: path, configurable: true })
  }
  return file
}
