// The Telegram daily summary settings: the stored form, the page's fields
// and the body a save sends.

export interface TelegramDigestConfig {
  chat_id: string
  topic_id: number | null
  enabled: boolean
  send_time: string
}

export interface TelegramCheckResult {
  ok: boolean
  error?: string
}

export interface DigestForm {
  chat: string
  topic: string
  enabled: boolean
  time: string
}

export const DEFAULT_SEND_TIME = '09:00'
export const CHAT_REQUIRED = 'Укажите chat_id (например @channel или -1001234567890)'
export const TOPIC_NOT_WHOLE = 'Topic ID: укажите целое число'

export const defaultDigestForm = (): DigestForm => ({ chat: '', topic: '', enabled: true, time: DEFAULT_SEND_TIME })

export function digestForm(config: TelegramDigestConfig): DigestForm {
  return {
    chat: config.chat_id,
    topic: config.topic_id === null || config.topic_id === undefined ? '' : String(config.topic_id),
    enabled: config.enabled,
    time: config.send_time,
  }
}

// A mistyped topic is refused rather than sent as null: null posts to the
// chat's general thread, which is not what was asked for.
export function digestBody(form: DigestForm): { body: TelegramDigestConfig } | { error: string } {
  const chat = form.chat.trim()
  if (!chat) return { error: CHAT_REQUIRED }
  const topic = form.topic.trim()
  if (topic && !/^-?\d+$/.test(topic)) return { error: TOPIC_NOT_WHOLE }
  return {
    body: {
      chat_id: chat,
      topic_id: topic ? Number(topic) : null,
      enabled: form.enabled,
      send_time: form.time || DEFAULT_SEND_TIME,
    },
  }
}
