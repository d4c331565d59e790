// Deployment settings, compiled in from configuration/settings.json.
export interface Settings {
  identifier: string
  apiBaseUrl: string
  siteUrl: string
  updaterEndpoint: string
  updaterPubkey: string
  analyticsCounterId: string
  siteVerification: string
  campaignValue: string
  supportEmail: string
  avatarStorageBase: string
  messengerProfileBase: string
  telegramBotHandle: string
  channelTagsRemoved: string[]
}

export const settings: Settings = __LIRVAT_SETTINGS__
