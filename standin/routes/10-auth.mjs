// Sign-in, sign-up, token refresh and the Telegram bot flows. The deep link
// of a Telegram login points at a small page of this stand-in (/bot/start)
// where the demo user confirms as a seeded account; tests set the status
// through /__test/telegram/:token instead.
import { issueTokens, newToken, userRecord } from '../lib/records.mjs'

const EMAIL = /^[^@\s]+@[^@\s]+\.[^@\s]+$/
const esc = (text) => String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`)

export default function register(api) {
  const { state } = api

  api.post('/api/v1/auth/signin', (req, res, { send, json }) => {
    const { email, password } = json() ?? {}
    const user = state.users.find((u) => u.email === String(email ?? '').toLowerCase())
    if (!user || user.password !== password) return send(401, { detail: 'Неверный email или пароль' })
    if (!user.is_active) return send(403, { detail: 'Аккаунт заблокирован' })
    send(200, issueTokens(state, user.id))
  })

  api.post('/api/v1/auth/signup', (req, res, { send, json, baseUrl }) => {
    const { email, password, username, telegram_linked_account_id } = json() ?? {}
    const address = String(email ?? '').toLowerCase()
    if (!EMAIL.test(address)) return send(422, { detail: ['Некорректный email'] })
    if (typeof password !== 'string' || password.length < 6) return send(422, { detail: ['Пароль слишком короткий'] })
    if (typeof username !== 'string' || !username.trim()) return send(422, { detail: ['Укажите имя пользователя'] })
    if (state.users.some((u) => u.email === address)) return send(400, { detail: 'Пользователь уже существует' })
    const linked = telegram_linked_account_id != null ? state.pendingTelegramAccounts.get(String(telegram_linked_account_id)) : null
    if (telegram_linked_account_id != null && !linked) return send(400, { detail: 'Telegram-аккаунт не найден' })
    const user = {
      id: `u-${newToken(6)}`,
      email: address,
      password,
      username: username.trim(),
      role: 'user',
      telegram_linked: Boolean(linked),
      telegram_username: linked?.telegram_username ?? null,
      telegram_id: linked?.telegram_id ?? null,
      avatar_path: null,
      is_active: true,
      created_at: new Date().toISOString(),
    }
    if (linked) state.pendingTelegramAccounts.delete(String(telegram_linked_account_id))
    state.users.push(user)
    send(201, userRecord(baseUrl, user))
  })

  api.post('/api/v1/auth/refresh', (req, res, { send, json }) => {
    const token = json()?.refresh_token
    const entry = typeof token === 'string' ? state.tokens.refresh.get(token) : null
    const user = entry && state.users.find((u) => u.id === entry.userId)
    if (!entry || entry.expiresAt <= Date.now() || !user?.is_active) {
      return send(401, { detail: 'Invalid refresh token' })
    }
    state.tokens.refresh.delete(token) // rotated: each refresh token works once
    send(200, issueTokens(state, user.id))
  })

  api.get('/api/v1/auth/telegram-auth-token', (req, res, ctx) => {
    // Optional bearer: with one, confirming the session links Telegram to that user.
    let linkingUser = null
    if (req.headers.authorization) {
      linkingUser = ctx.requireUser()
      if (!linkingUser) return
    }
    const token = newToken(16)
    state.telegram.set(token, {
      status: 'pending',
      userId: linkingUser?.id ?? null,
      expiresAt: Date.now() + state.config.telegramTtlS * 1000,
      signInUserId: null,
      linkedAccountId: null,
      tokens: null,
    })
    ctx.send(200, {
      session_token: token,
      deep_link: `${ctx.baseUrl}/bot/start?session=${token}`,
      expires_in: state.config.telegramTtlS,
    })
  })

  api.get('/api/v1/auth/telegram-auth-status', (req, res, { send, query }) => {
    const session = state.telegram.get(query.get('session_token') ?? '')
    if (!session) return send(200, { status: 'not_found' })
    if (session.status === 'pending' && session.expiresAt <= Date.now()) session.status = 'expired'
    if (session.status === 'linked') {
      return send(200, { status: 'linked', telegram_linked_account_id: session.linkedAccountId })
    }
    if (session.status !== 'authorized') return send(200, { status: session.status })
    const userId = session.userId ?? session.signInUserId
    const user = state.users.find((u) => u.id === userId)
    if (!user) return send(200, { status: 'authorized' })
    if (session.userId && !user.telegram_linked) {
      user.telegram_linked = true
      user.telegram_username = user.telegram_username ?? `${user.username}_tg`
    }
    session.tokens ??= issueTokens(state, user.id)
    send(200, { status: 'authorized', tokens: session.tokens })
  })

  api.post('/api/v1/auth/telegram-link', (req, res, { send, json }) => {
    const { telegram_id, telegram_username } = json() ?? {}
    if (telegram_id == null) return send(422, { detail: ['telegram_id required'] })
    const id = `tg-${newToken(6)}`
    state.pendingTelegramAccounts.set(id, { telegram_id, telegram_username: telegram_username ?? null })
    send(200, { linked_account_id: id })
  })

  api.post('/api/v1/auth/telegram-signin', (req, res, { send, json }) => {
    const telegramId = json()?.telegram_id
    const user = state.users.find((u) => u.telegram_id != null && u.telegram_id === telegramId)
    if (!user) return send(404, { detail: 'Telegram-аккаунт не привязан' })
    if (!user.is_active) return send(403, { detail: 'Аккаунт заблокирован' })
    send(200, issueTokens(state, user.id))
  })

  // The bot's side, for the demo: the deep link opens this page.
  api.get('/bot/start', (req, res, { send, query }) => {
    const token = query.get('session') ?? ''
    const session = state.telegram.get(token)
    if (!session) return send(404, 'Сессия не найдена', { 'Content-Type': 'text/plain; charset=utf-8' })
    const choices = session.userId
      ? [`<button name="email" value="">Подтвердить привязку</button>`]
      : state.users
          .filter((u) => u.is_active)
          .map((u) => `<button name="email" value="${esc(u.email)}">Войти как ${esc(u.username)}</button>`)
          .concat(`<button name="email" value="new">Новый аккаунт</button>`)
    const page = `<!doctype html><meta charset="utf-8"><title>Telegram</title><form method="post" action="/bot/confirm?session=${token}">${choices.join('<br>')}</form>`
    send(200, page, { 'Content-Type': 'text/html; charset=utf-8' })
  })

  api.post('/bot/confirm', (req, res, { send, query, body }) => {
    const session = state.telegram.get(query.get('session') ?? '')
    if (!session) return send(404, 'Сессия не найдена', { 'Content-Type': 'text/plain; charset=utf-8' })
    const email = new URLSearchParams(body.toString('utf8')).get('email') ?? ''
    if (email === 'new') {
      const id = `tg-${newToken(6)}`
      state.pendingTelegramAccounts.set(id, { telegram_id: Date.now(), telegram_username: 'new_tg_user' })
      Object.assign(session, { status: 'linked', linkedAccountId: id })
    } else {
      const user = state.users.find((u) => u.email === email)
      Object.assign(session, { status: 'authorized', signInUserId: user?.id ?? null })
    }
    send(200, 'Готово, вернитесь в приложение.', { 'Content-Type': 'text/plain; charset=utf-8' })
  })
}
