// Drag images kept in the application cache folder: the pack cover as
// fetched, the composed drag image, and a transparent 1 by 1 image. Each is
// written once and reused, also in later runs.
import { invoke } from '@/core/bridge'

/** A valid 1 by 1 PNG, 8-bit RGBA, fully transparent. */
const INVISIBLE_PNG = new Uint8Array([
  137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0, 31, 21, 196, 137,
  0, 0, 0, 11, 73, 68, 65, 84, 120, 156, 99, 96, 0, 2, 0, 0, 5, 0, 1, 122, 94, 171, 63, 0, 0, 0, 0, 73, 69, 78, 68, 174,
  66, 96, 130,
])

export const ICON_WIDTH = 128
export const ICON_HEIGHT = 160
export const COVER_SIZE = 64

/**
 * A pack id as a file-name part. Ids come from the service: anything but
 * letters, digits, "-" and "_" is spelled as %XX, so no id can name a file
 * outside the cache folder and two ids never share a file.
 */
export function cacheNamePart(packId: string): string {
  let out = ''
  for (const char of packId) {
    if (/^[A-Za-z0-9_-]$/.test(char)) out += char
    else for (const byte of new TextEncoder().encode(char)) out += `%${byte.toString(16).toUpperCase().padStart(2, '0')}`
  }
  return out
}

async function cachePath(name: string): Promise<{ folder: string; path: string }> {
  const folder = await invoke<string>('appCacheDir')
  const path = await invoke<string>('joinPath', { parts: [folder, name] })
  return { folder, path }
}

function exists(path: string): Promise<boolean> {
  return invoke<boolean>('pathExists', { path })
}

async function ensureFolder(folder: string): Promise<void> {
  if (!(await exists(folder))) await invoke('makeDir', { path: folder, recursive: true })
}

function writeBytes(path: string, bytes: Uint8Array): Promise<unknown> {
  return invoke('writeFileBytes', { path }, { body: bytes })
}

/** The pack cover exactly as fetched, or null when it cannot be had. */
export async function cacheCoverImage(coverUrl: string, packId: string): Promise<string | null> {
  const { folder, path } = await cachePath(`cover_${cacheNamePart(packId)}.png`)
  if (await exists(path)) return path
  try {
    await ensureFolder(folder)
    const answer = await fetch(coverUrl)
    if (!answer.ok) return null
    await writeBytes(path, new Uint8Array(await answer.arrayBuffer()))
    return path
  } catch {
    return null
  }
}

/** SVG is the one cover format a browser will not recognise from its bytes alone. */
function looksLikeSvg(bytes: Uint8Array): boolean {
  const head = new TextDecoder().decode(bytes.subarray(0, 256)).trimStart()
  return head.startsWith('<svg') || (head.startsWith('<?xml') && head.includes('<svg'))
}

async function decodeImage(bytes: Uint8Array): Promise<{ image: HTMLImageElement; release: () => void }> {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: looksLikeSvg(bytes) ? 'image/svg+xml' : '' }))
  const image = new Image()
  image.src = url
  try {
    await image.decode()
  } catch (error) {
    URL.revokeObjectURL(url)
    throw error
  }
  return { image, release: () => URL.revokeObjectURL(url) }
}

/** The cover scaled to 64 px in the top-right corner of a transparent 128 by 160 PNG. */
export async function renderDragIcon(cover: Uint8Array): Promise<Uint8Array> {
  const { image, release } = await decodeImage(cover)
  const canvas = document.createElement('canvas')
  canvas.width = ICON_WIDTH
  canvas.height = ICON_HEIGHT
  const context = canvas.getContext('2d')
  try {
    if (!context) throw new Error('no 2d canvas')
    context.drawImage(image, ICON_WIDTH - COVER_SIZE, 0, COVER_SIZE, COVER_SIZE)
  } finally {
    release()
  }
  const png = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'))
  if (!png) throw new Error('drag image not encoded')
  return new Uint8Array(await png.arrayBuffer())
}

export async function composeDragIcon(coverPath: string, packId: string): Promise<string> {
  const { folder, path } = await cachePath(`${cacheNamePart(packId)}.png`)
  if (!(await exists(path))) {
    await ensureFolder(folder)
    const cover = await invoke<Uint8Array>('readFileBytes', { path: coverPath })
    await writeBytes(path, await renderDragIcon(cover))
  }
  return path
}

export async function getInvisibleDragIcon(): Promise<string> {
  const { folder, path } = await cachePath('invisible-drag-icon.png')
  if (!(await exists(path))) {
    await ensureFolder(folder)
    await writeBytes(path, INVISIBLE_PNG)
  }
  return path
}
