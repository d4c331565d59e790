// The account pages in Chromium against the stand-in: the road from a
// sign-up in the form through the profile to signing out; the Telegram
// bot's two outcomes; a sign-in whose connection drops.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { appUrl, standin, standinUrl, USERS, useAppBrowser } from '../support/harness'

// A 2 by 2 PNG picture.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==',
  'base64',
)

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
  it('the road: sign-up and sign-in in the form, the profile with its lists, rename, photo, sign-out', async () => {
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

    // Two downloads and a favourite, through the API as this user.
    const token = (await page.evaluate(() => localStorage.getItem('access_token')))!
    const { sample_ids: ids } = await standin.pack({ count: 3, title: 'Profile road' })
    const asUser = (method: string, path: string) =>
      fetch(standinUrl(path), { method, headers: { Authorization: `Bearer ${token}` } }).then((r) => expect(r.ok).toBe(true))
    await asUser('GET', `/api/v1/samples/${ids[0]}/download`)
    await asUser('GET', `/api/v1/samples/${ids[1]}/download`)
    await asUser('POST', `/api/v1/samples/${ids[2]}/favorite`)

    await standin.clearLog()
    await page.goto(appUrl('/profile'))
    await expect.poll(() => page.locator('[data-testid="tab-count"]').allInnerTexts()).toEqual(['2', '1'])
    expect(await page.locator('[data-testid="profile-name"]').innerText()).toBe('road runner')
    expect(await page.locator('[data-testid="profile-email"]').innerText()).toBe('road@lirvat.test')
    const month = new Intl.DateTimeFormat('ru-RU', { month: 'long', year: 'numeric' }).format(new Date())
    expect(await page.locator('[data-testid="profile-since"]').innerText()).toBe(`С нами с ${month}`)
    await expect.poll(() => page.locator('[data-asset-item]').count()).toBe(2)
    await page.locator('[data-tab="favorites"]').click()
    await expect.poll(() => page.locator('[data-asset-item]').count()).toBe(1)
    // Lists that fit one page ask for nothing more while they are open.
    await page.waitForTimeout(2000)
    for (const list of ['downloads', 'favorites']) {
      expect((await standin.log({ method: 'GET', path: `/api/v1/users/me/${list}` })).map((e) => e.query)).toEqual(['page=1&limit=20'])
    }

    await page.getByRole('button', { name: 'Изменить имя' }).click()
    await page.getByRole('textbox', { name: 'Имя пользователя' }).fill('  road walker ')
    await page.keyboard.press('Enter')
    await expect.poll(() => page.locator('[data-testid="profile-name"]').innerText()).toBe('road walker')

    await page.locator('[data-testid="photo-input"]').setInputFiles({ name: 'me.png', mimeType: 'image/png', buffer: PNG })
    const picture = page.locator('[data-testid="profile-avatar"] img')
    await picture.waitFor()
    expect(await picture.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(2)
    await page.getByRole('button', { name: 'Удалить фото' }).click()
    await page.getByRole('button', { name: 'Добавить фото' }).waitFor()
    expect(await page.locator('[data-testid="profile-initials"]').innerText()).toBe('RO')
    expect(await picture.count()).toBe(0)
    // The sidebar's picture gives way to the initials too.
    expect(await page.locator('[data-testid="nav-user"] [data-slot="avatar-fallback"]').innerText()).toBe('RO')

    await page.locator('[data-testid="nav-user"]').click()
    await page.getByRole('menuitem', { name: 'Выйти' }).click()
    await page.waitForURL((url) => url.pathname === '/')
    await page.getByRole('link', { name: 'Войти' }).waitFor()
    expect(await page.evaluate(() => localStorage.getItem('access_token'))).toBeNull()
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

describe('profile photo', () => {
  it('a second pick while the first picture uploads starts no second upload', async () => {
    const tokens = await standin.signIn(USERS.user)
    const { page } = await openPage('/profile', { tokens })
    await page.getByTestId('photo-choose').waitFor()
    await standin.fault({ method: 'POST', path: '/api/v1/users/me/avatar/upload-url', delayMs: 1500, times: 1 })
    const input = page.locator('[data-testid="photo-input"]')
    await input.setInputFiles({ name: 'first.png', mimeType: 'image/png', buffer: PNG })
    await expect.poll(() => page.getByTestId('photo-choose').isDisabled()).toBe(true)
    expect(await page.getByTestId('profile-avatar').isDisabled()).toBe(true)
    await input.setInputFiles({ name: 'second.png', mimeType: 'image/png', buffer: PNG })

    await page.locator('[data-testid="profile-avatar"] img').waitFor()
    await expect.poll(() => page.getByTestId('photo-choose').isDisabled()).toBe(false)
    // Past the held answer: a second upload begun meanwhile would have been logged by now.
    await page.waitForTimeout(2000)
    expect(await standin.log({ method: 'POST', path: '/api/v1/users/me/avatar/upload-url' })).toHaveLength(1)
    expect(await standin.log({ method: 'POST', path: '/api/v1/users/me/avatar' })).toHaveLength(1)
  })
})
