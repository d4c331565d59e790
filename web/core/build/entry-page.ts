// Fills the entry page's deployment values at build time: "%LIRVAT:key%"
// becomes the setting's value escaped for HTML, "%LIRVAT_JSON:key%" its
// JSON form safe inside an inline script. A meta tag or noscript block whose
// setting is empty is left out. The site address loses a trailing "/".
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

export function entryPagePlugin(settings: Record<string, unknown>): Plugin {
  return {
    name: 'lirvat-entry-page',
    transformIndexHtml: { order: 'pre', handler: (page) => fillEntryPage(page, settings) },
  }
}
