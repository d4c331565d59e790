// The one bridge to the desktop shell. The shell injects __DESKTOP_IPC__
// before the page loads; its absence means we run in a plain browser.

export interface InvokeOptions {
  /** Raw bytes sent beside the arguments (file writes). */
  body?: ArrayBuffer | Uint8Array
  headers?: Record<string, string>
}

export interface DesktopIpc {
  invoke(name: string, args: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>
  /** True in a second window of the app's pages, opened from a link of the first. */
  pageWindow?: boolean
}

declare global {
  interface Window {
    __DESKTOP_IPC__?: DesktopIpc
  }
}

function ipc(): DesktopIpc | undefined {
  return (globalThis as { __DESKTOP_IPC__?: DesktopIpc }).__DESKTOP_IPC__
}

/** Fixed once at load: nothing else decides desktop or browser behaviour. */
export const isDesktopShell: boolean = ipc() !== undefined

/**
 * A second window of the app's pages (a link that asked for a new window).
 * The first window owns what the two share in storage, the download queue.
 */
export const isPageWindow: boolean = ipc()?.pageWindow === true

/**
 * Calls a native command or platform operation. Settles with the command's
 * JSON result or rejects with its error text.
 */
export function invoke<T = unknown>(
  name: string,
  args: Record<string, unknown> = {},
  options?: InvokeOptions,
): Promise<T> {
  const bridge = ipc()
  if (!bridge) return Promise.reject('desktop bridge unavailable')
  return bridge.invoke(name, args ?? {}, options) as Promise<T>
}

/**
 * A callback channel placed inside the arguments of a call: the bridge turns
 * it into an identifier through which the native side sends messages.
 */
export class Channel<T = unknown> {
  onmessage: (message: T) => void

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage
  }
}

const OPENABLE_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:'])

/** Only web, mail and telephone addresses may leave the app. */
export function isOpenableUrl(url: string): boolean {
  try {
    return OPENABLE_SCHEMES.has(new URL(url).protocol)
  } catch {
    return false
  }
}

/**
 * Opens a URL in the system browser (desktop) or a new tab (browser).
 * Anything but http, https, mailto and tel is refused in both.
 */
export async function openUrl(url: string): Promise<void> {
  if (!isOpenableUrl(url)) throw new Error(`refused to open ${url}`)
  if (isDesktopShell) {
    await invoke('openExternal', { url })
    return
  }
  window.open(url, '_blank', 'noopener,noreferrer')
}
