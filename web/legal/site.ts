// What the legal texts name: the service by its web site's address, and
// where to write.
import { settings } from '@/core/settings'

export const EDITION = 'Редакция от 18 марта 2026'

/** The web site's address as a reader sees it, without the scheme. */
export function siteName(siteUrl: string): string {
  try {
    return new URL(siteUrl).host || siteUrl
  } catch {
    return siteUrl
  }
}

export const site = {
  name: siteName(settings.siteUrl),
  url: settings.siteUrl.replace(/\/+$/, ''),
  email: settings.supportEmail,
}
