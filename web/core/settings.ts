// Deployment settings, compiled in from configuration/settings.json.
export interface Settings {
  identifier: string
  apiBaseUrl: string
  siteUrl: string
  updaterPubkey: string
  analyticsCounterId: string
  siteVerification: string
  /** Name of the analytics service's site-verification meta tag; empty: no tag. */
  analyticsVerificationMeta: string
  /** The counter script; empty: none is loaded. */
  analyticsScriptUrl: string
  /** Image pixel for pages without script; empty: none. */
  analyticsPixelUrl: string
  /** Global function through which the page talks to the counter. */
  analyticsGlobal: string
  campaignValue: string
  supportEmail: string
  avatarStorageBase: string
  messengerProfileBase: string
  telegramBotHandle: string
  channelTagsRemoved: string[]
}

export const settings: Settings = __LIRVAT_SETTINGS__
