// Texts and buttons of the download dialogs, from the sample store's state.

export interface GateErrorView {
  code?: string | null
  message?: string | null
  channel_link?: string | null
  link?: string | null
}

export type GateAction = 'link-telegram' | 'open-channel' | 'retry' | 'close'

export interface GateButton {
  label: string
  action: GateAction
  variant?: 'default' | 'outline'
}

export interface GateDialogContent {
  text: string
  buttons: GateButton[]
}

export const GATE_DIALOG_TITLE = 'Скачивание недоступно'
export const DISCLAIMER_TITLE = 'Перед скачиванием'
export const DISCLAIMER_ACCEPT = 'Понятно, скачать'
export const DRAG_DIALOG_TITLE = 'Семпл не скачан'
export const DRAG_DIALOG_TEXT =
  'Чтобы перетащить семпл в DAW, нужно сначала скачать его. Нажмите «Скачать» - загрузка начнётся автоматически.'
export const DRAG_DIALOG_CONFIRM = 'Ок'
export const QUEUE_STORAGE_TITLE = 'Список загрузок не сохранён'
export const QUEUE_STORAGE_TEXT =
  'Загрузки идут, но приложение не смогло сохранить их список: после перезапуска незавершённые загрузки могут не продолжиться.'
export const QUEUE_FULL_TITLE = 'Не поставлено в очередь'
export const QUEUE_FULL_TEXT =
  'Список загрузок заполнен: больше незавершённых загрузок приложение не сохранит до следующего запуска. Дождитесь, пока часть загрузок завершится, или отмените лишние в «Загрузках», и попробуйте снова.'

export const REVEAL_FAILED_TITLE = 'Папка не открыта'
export const REVEAL_FAILED_TEXT = 'Не удалось показать файл в папке. Файл сохранён здесь:'

const CHECK_UNAVAILABLE =
  'Проверка подписки сейчас недоступна: автор пака не добавил бота в свой Telegram-канал. Попробуйте позже или свяжитесь с автором.'
const CLOSE: GateButton = { label: 'Закрыть', action: 'close' }

export function gateDialogContent(gate: GateErrorView): GateDialogContent {
  switch (gate.code) {
    case 'telegram_not_linked':
      return {
        text: 'Чтобы скачать этот пак, привяжите аккаунт Telegram.',
        buttons: [{ label: 'Привязать Telegram', action: 'link-telegram' }],
      }
    case 'subscription_required':
      return {
        text: 'Подпишитесь на канал автора, чтобы скачать.',
        buttons: gate.channel_link
          ? [
              { label: 'Открыть канал', action: 'open-channel', variant: 'outline' },
              { label: 'Скачать снова', action: 'retry' },
            ]
          : [CLOSE],
      }
    case 'subscription_check_unavailable':
    case 'bot_not_channel_admin':
      return { text: CHECK_UNAVAILABLE, buttons: [{ label: 'Понятно', action: 'close' }] }
    default:
      return { text: gate.message || 'Скачивание недоступно.', buttons: [CLOSE] }
  }
}

export type TelegramLinkStep =
  | { kind: 'open'; url: string; clearAfter: boolean }
  | { kind: 'navigate'; path: string }

/**
 * Where "Привязать Telegram" leads. In a browser a relative link is completed
 * with the page's origin; without a link the profile page, which links
 * Telegram, opens in a new tab with the dialog left open. In the window the
 * profile page is the app's own: a link into the site (relative, or on the
 * public site) and no link at all lead there inside the window; only a link
 * elsewhere (the bot itself) opens outside.
 */
export function telegramLinkStep(
  link: string | null | undefined,
  env: { desktop: boolean; pageOrigin: string; siteUrl: string; profilePath: string },
): TelegramLinkStep {
  if (env.desktop) {
    const site = env.siteUrl.replace(/\/+$/, '')
    const intoSite = !link || link.startsWith('/') || link === site || link.startsWith(`${site}/`)
    return intoSite ? { kind: 'navigate', path: env.profilePath } : { kind: 'open', url: link, clearAfter: true }
  }
  if (link) return { kind: 'open', url: link.startsWith('/') ? env.pageOrigin + link : link, clearAfter: true }
  return { kind: 'open', url: env.pageOrigin + env.profilePath, clearAfter: false }
}
