/** Hands a blob to the browser's own download under the given file name. */
export function saveBlob(blob: Blob, filename: string): void {
  const url = URL.createObjectURL(blob)
  const link = document.createElement('a')
  link.href = url
  link.download = filename
  link.style.display = 'none'
  document.body.appendChild(link)
  link.click()
  link.remove()
  // Released after the click has handed the data to the browser's download.
  setTimeout(() => URL.revokeObjectURL(url), 0)
}
