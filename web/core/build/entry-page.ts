// Fills the entry page's deployment values at build time: "%LIRVAT:key%"
// becomes the setting's value escaped for HTML, "%LIRVAT_JSON:key%" its
// JSON form safe inside an inline script. A meta tag or noscript block whose
// setting is empty is left out. The site address loses a trailing "/".
// After the build has added the script and stylesheet tags, the manifest link
// goes back behind them, where the page lists it.
import type { Plugin } from 'vite'

const html = (text: string) =>
  text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]!)

const json = (value: unknown) => JSON.stringify(value).replace(/</g, '\\u003c')

export function fillEntryPage(page: string, settings: Record<string, unknown>): string {
  const value = (key: string) => {
    if (!(key in settings)) throw new Error(`entry page names unknown setting ${key}`)
    const v = settings[key]
    return key === 'siteUrl' && typeof v === 'string' ? v.replace(/\/+$/, '') : v
  }
  const dropWhenEmpty = (block: string, key: string) => (value(key) === '' ? '' : block)
  return page
    .replace(/<noscript>(?:(?!<\/noscript>)[\s\S])*?%LIRVAT:(\w+)%[\s\S]*?<\/noscript>/g, dropWhenEmpty)
    .replace(/<meta\b[^>]*%LIRVAT:(\w+)%[^>]*>/g, dropWhenEmpty)
    .replace(/%LIRVAT_JSON:(\w+)%/g, (_, key: string) => json(value(key)))
    .replace(/%LIRVAT:(\w+)%/g, (_, key: string) => html(String(value(key) ?? '')))
}

const MANIFEST_LINK = /\n?[ \t]*(<link\b[^>]*\brel="manifest"[^>]*>)/

/** Moves the manifest link to the end of the head. */
export function placeManifestLast(page: string): string {
  const found = MANIFEST_LINK.exec(page)
  if (!found) return page
  const rest = page.slice(0, found.index) + page.slice(found.index + found[0].length)
  const end = rest.search(/\s*<\/head>/)
  if (end < 0) return page
  return `${rest.slice(0, end)}\n    ${found[1]}${rest.slice(end)}`
}

export function entryPagePlugin(settings: Record<string, unknown>): Plugin[] {
  return [
    {
      name: 'lirvat-entry-page',
      transformIndexHtml: { order: 'pre', handler: (page) => fillEntryPage(page, settings) },
    },
    {
      name: 'lirvat-entry-page-manifest',
      transformIndexHtml: { order: 'post', handler: placeManifestLast },
    },
  ]
}
