import { describe, expect, it } from 'vitest'
import { gateDialogContent, telegramLinkStep, type GateErrorView } from './downloadDialogTexts'

const CHECK =
  'Проверка подписки сейчас недоступна: автор пака не добавил бота в свой Telegram-канал. Попробуйте позже или свяжитесь с автором.'

describe('gate dialog by code', () => {
  it.each<{ gate: GateErrorView; text: string; buttons: string[] }>([
    {
      gate: { code: 'telegram_not_linked' },
      text: 'Чтобы скачать этот пак, привяжите аккаунт Telegram.',
      buttons: ['Привязать Telegram:link-telegram'],
    },
    {
      gate: { code: 'subscription_required', channel_link: 'https://t.me/chan' },
      text: 'Подпишитесь на канал автора, чтобы скачать.',
      buttons: ['Открыть канал:open-channel', 'Скачать снова:retry'],
    },
    {
      gate: { code: 'subscription_required', channel_link: null },
      text: 'Подпишитесь на канал автора, чтобы скачать.',
      buttons: ['Закрыть:close'],
    },
    { gate: { code: 'subscription_check_unavailable' }, text: CHECK, buttons: ['Понятно:close'] },
    { gate: { code: 'bot_not_channel_admin', message: 'ignored' }, text: CHECK, buttons: ['Понятно:close'] },
    { gate: { code: 'forbidden', message: 'Download not allowed' }, text: 'Download not allowed', buttons: ['Закрыть:close'] },
    { gate: { code: 'unknown', message: null }, text: 'Скачивание недоступно.', buttons: ['Закрыть:close'] },
    { gate: {}, text: 'Скачивание недоступно.', buttons: ['Закрыть:close'] },
    { gate: { code: 'unknown', message: '' }, text: 'Скачивание недоступно.', buttons: ['Закрыть:close'] },
  ])('$gate', ({ gate, text, buttons }) => {
    const content = gateDialogContent(gate)
    expect(content.text).toBe(text)
    expect(content.buttons.map((b) => `${b.label}:${b.action}`)).toEqual(buttons)
  })

  it('draws "Открыть канал" as an outline button', () => {
    const [open] = gateDialogContent({ code: 'subscription_required', channel_link: 'x' }).buttons
    expect(open.variant).toBe('outline')
  })
})

describe('telegramLinkStep', () => {
  const browser = { desktop: false, pageOrigin: 'https://app.test', siteUrl: 'https://site.test/', profilePath: '/profile' }
  const desktop = { ...browser, desktop: true, pageOrigin: 'lirvat://localhost' }

  it.each([
    { env: browser, link: 'https://t.me/bot?start=x', want: { kind: 'open', url: 'https://t.me/bot?start=x', clearAfter: true } },
    { env: browser, link: '/profile?link=1', want: { kind: 'open', url: 'https://app.test/profile?link=1', clearAfter: true } },
    { env: browser, link: null, want: { kind: 'open', url: 'https://app.test/profile', clearAfter: false } },
    { env: desktop, link: 'https://t.me/bot', want: { kind: 'open', url: 'https://t.me/bot', clearAfter: true } },
    { env: desktop, link: '/profile?link=1', want: { kind: 'navigate', path: '/profile' } },
    { env: desktop, link: 'https://site.test/profile', want: { kind: 'navigate', path: '/profile' } },
    { env: desktop, link: 'https://site.test.evil/profile', want: { kind: 'open', url: 'https://site.test.evil/profile', clearAfter: true } },
    { env: desktop, link: '', want: { kind: 'navigate', path: '/profile' } },
  ])('$env.desktop $link', ({ env, link, want }) => {
    expect(telegramLinkStep(link, env)).toEqual(want)
  })
})
