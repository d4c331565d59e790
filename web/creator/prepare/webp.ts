// Cover pictures as small WebP images. Canvases cannot be trusted to encode
// WebP (the desktop window's silently gives PNG), so the scaled pixels go
// through a WebAssembly encoder in every engine.

export const COVER_MAX_SIDE = 800
export const COVER_QUALITY = 0.85

/** Fits width × height into 800 × 800, never enlarging; halves round up. */
export function fitCoverSize(width: number, height: number): { width: number; height: number } {
  const factor = Math.min(COVER_MAX_SIDE / width, COVER_MAX_SIDE / height, 1)
  return { width: Math.round(width * factor), height: Math.round(height * factor) }
}

/** "RIFF", four size bytes, "WEBP": the only proof that an image is WebP. */
export function isWebp(bytes: Uint8Array): boolean {
  const tag = (at: number) => String.fromCharCode(...bytes.subarray(at, at + 4))
  return bytes.length >= 12 && tag(0) === 'RIFF' && tag(8) === 'WEBP'
}

/** Encodes RGBA pixels; the encoder and its WebAssembly load on first use. */
export type WebpEncoder = (pixels: ImageData, quality: number) => Promise<ArrayBuffer>

const wasmEncoder: WebpEncoder = async (pixels, quality) => {
  const { default: encode } = await import('@jsquash/webp/encode.js')
  return encode(pixels, { quality: Math.round(quality * 100) })
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image()
    image.onload = () => resolve(image)
    image.onerror = () => reject(new Error('Image load failed'))
    image.src = url
  })
}

async function encodeWebp(pixels: ImageData, encoder: WebpEncoder): Promise<Blob> {
  let bytes: Uint8Array<ArrayBuffer>
  try {
    bytes = new Uint8Array(await encoder(pixels, COVER_QUALITY))
  } catch {
    throw new Error('WebP failed')
  }
  if (!isWebp(bytes)) throw new Error('WebP failed')
  return new Blob([bytes], { type: 'image/webp' })
}

/**
 * The picture scaled into 800 × 800 and encoded as WebP at quality 0.85.
 * Fails with "WebP failed" when no WebP image comes out (a zero-sized
 * picture too), or with the load failure when the file is no picture.
 */
export async function convertImageToWebp(file: Blob, encoder: WebpEncoder = wasmEncoder): Promise<Blob> {
  const url = URL.createObjectURL(file)
  let released = false
  const release = () => {
    if (!released) URL.revokeObjectURL(url)
    released = true
  }
  try {
    const image = await loadImage(url)
    const { width, height } = fitCoverSize(image.naturalWidth, image.naturalHeight)
    if (!width || !height) throw new Error('WebP failed')
    const canvas = document.createElement('canvas')
    canvas.width = width
    canvas.height = height
    const context = canvas.getContext('2d')
    if (!context) throw new Error('WebP failed')
    context.imageSmoothingQuality = 'high'
    context.drawImage(image, 0, 0, width, height)
    const pixels = context.getImageData(0, 0, width, height)
    release()
    return await encodeWebp(pixels, encoder)
  } finally {
    release()
  }
}
