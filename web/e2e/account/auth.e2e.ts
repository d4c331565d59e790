// The sign-in page in Chromium against the stand-in: a sign-up in the form,
// then a sign-in by password; the Telegram bot's two outcomes; a sign-in
// whose connection drops.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { standin, standinUrl, USERS, useAppBrowser } from '../support/harness'

const openPage = useAppBrowser()

const title = (page: Page) => page.locator('[data-testid="auth-title"]').innerText()
const message = (page: Page) => page.locator('[data-testid="auth-message"]').innerText()

/** Presses the Telegram button and returns the login session the stand-in made for it. */
async function startTelegram(page: Page) {
  const before = new Set((await standin.telegramSessions()).map((s) => s.session_token))
  await page.getByRole('button', { name: 'Войти через Telegram' }).click()
  await page.getByRole('button', { name: 'Ожидание подтверждения...' }).waitFor()
  let token: string | undefined
  await expect
    .poll(async () => (token = (await standin.telegramSessions()).find((s) => !before.has(s.session_token))?.session_token))
    .toBeTruthy()
  return token!
}

describe('sign-in page', () => {
  it('signs up in the form, then signs in by password and lands home', async () => {
    const { page } = await openPage('/auth')
    expect(await title(page)).toBe('Вход в аккаунт')
    await page.getByText('Нет аккаунта? Зарегистрироваться').click()
    await page.getByLabel('Имя пользователя').fill('road runner')
    await page.getByLabel('Email').fill('road@lirvat.test')
    await page.getByLabel('Пароль').fill('road-pass')
    await page.getByRole('button', { name: 'Зарегистрироваться' }).click()
    await expect.poll(() => message(page)).toBe('Регистрация успешна! Теперь войдите в аккаунт.')
    expect(await title(page)).toBe('Вход в аккаунт')
    expect(await page.getByLabel('Email').inputValue()).toBe('road@lirvat.test')
    await page.getByRole('button', { name: 'Войти', exact: true }).click()
    await page.waitForURL((url) => url.pathname === '/')
    await page.locator('[data-testid="nav-user"]').getByText('road runner').waitFor()
  })

  it('a dropped sign-in shows "Произошла ошибка" and the button can be pressed again', async () => {
    // Without a limit: Chromium may send a POST again on a fresh connection.
    await standin.fault({ method: 'POST', path: '/api/v1/auth/signin', drop: true })
    const { page } = await openPage('/auth')
    await page.getByLabel('Email').fill(USERS.user.email)
    await page.getByLabel('Пароль').fill(USERS.user.password)
    const submit = page.getByRole('button', { name: 'Войти', exact: true })
    await submit.click()
    await expect.poll(() => message(page)).toBe('Произошла ошибка')
    expect(await submit.isEnabled()).toBe(true)
    await standin.clearFaults()
    await submit.click()
    await page.waitForURL((url) => url.pathname === '/')
  })

  it('Telegram "linked" leads to finishing the sign-up, then "authorized" signs in', async () => {
    const { page } = await openPage('/auth')
    const first = await startTelegram(page)
    const { linked_account_id } = (await fetch(standinUrl('/api/v1/auth/telegram-link'), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ telegram_id: 4242, telegram_username: 'tg_road' }),
    }).then((r) => r.json())) as { linked_account_id: string }
    await standin.setTelegram(first, { status: 'linked', linked_account_id })
    await expect.poll(() => title(page), { timeout: 10_000 }).toBe('Завершение регистрации')
    expect(await message(page)).toBe('Введите email и пароль для завершения регистрации.')
    await page.getByLabel('Имя пользователя').fill('tg road')
    await page.getByLabel('Email').fill('tg-road@lirvat.test')
    await page.getByLabel('Пароль').fill('tg-road-pass')
    await page.getByRole('button', { name: 'Зарегистрироваться' }).click()
    await expect.poll(() => message(page)).toBe('Регистрация успешна! Нажмите «Войти через Telegram» для входа.')

    const second = await startTelegram(page)
    await standin.setTelegram(second, { status: 'authorized', email: 'tg-road@lirvat.test' })
    await page.waitForURL((url) => url.pathname === '/', { timeout: 10_000 })
    await page.locator('[data-testid="nav-user"]').getByText('tg road').waitFor()
  })
})
