// "Поделиться": the page's address on the public web site, where anyone can
// open it (inside the desktop shell the page's own address is internal).
import { settings } from '@/core/settings'

export function publicAddress(path: string, siteUrl: string = settings.siteUrl): string {
  return new URL(path, siteUrl.replace(/\/+$/, '') + '/').href
}

/** Resolves true once the text is on the clipboard. */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text)
      return true
    }
  } catch {
    // Refused (no secure context or no permission): try the older way.
  }
  const field = document.createElement('textarea')
  field.value = text
  field.setAttribute('readonly', '')
  field.style.position = 'fixed'
  field.style.opacity = '0'
  document.body.appendChild(field)
  field.select()
  try {
    return document.execCommand('copy')
  } catch {
    return false
  } finally {
    field.remove()
  }
}
