// The Telegram daily summary settings in Chromium against the stand-in,
// signed in as an administrator, and turned away for anyone else.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { standin, standinUrl, USERS, useAppBrowser } from '../support/harness'

const openPage = useAppBrowser()
const CONFIG = '/api/v1/admin/telegram-daily-stats/config'

async function openAs(who: keyof typeof USERS, path: string) {
  // The cookie bar would cover the buttons at the foot of the page.
  const initScript = "localStorage.setItem('cookie_consent', 'true')"
  return openPage(path, { tokens: await standin.signIn(USERS[who]), initScript })
}

const toast = (page: Page, text: string) => page.getByTestId('admin-toasts').getByRole('status').filter({ hasText: text })

const digestSends = async () => (await fetch(standinUrl('/__test/telegram/digest-sends'))).json()

describe('Telegram daily statistics settings', () => {
  it('opens on the defaults, saves, checks two chats and sends a test with statistics', async () => {
    const { page } = await openAs('admin', '/admin/telegram-stats')
    const chat = page.getByTestId('tg-chat')
    const result = page.getByTestId('tg-check-result')
    const testButton = page.getByTestId('tg-test')

    // Nothing stored: the defaults, no toast, and no test until a save.
    await chat.waitFor()
    expect(await chat.inputValue()).toBe('')
    expect(await page.getByTestId('tg-topic').inputValue()).toBe('')
    expect(await page.getByTestId('tg-time').inputValue()).toBe('09:00')
    expect(await page.getByTestId('tg-enabled').getAttribute('data-state')).toBe('checked')
    expect(await page.getByTestId('admin-toasts').getByRole('status').count()).toBe(0)
    expect(await testButton.isDisabled()).toBe(true)

    await chat.fill('@someone_else')
    await page.getByTestId('tg-check').click()
    await expect.poll(() => result.textContent()).toContain('Бот не является администратором')
    expect(await result.getAttribute('data-ok')).toBe('false')

    await chat.fill('@lirvat_stats')
    expect(await result.count()).toBe(0)
    await page.getByTestId('tg-check').click()
    await expect.poll(() => result.textContent()).toContain('Бот может публиковать в этом чате.')
    await chat.press('End')
    await chat.press('Backspace')
    expect(await result.count()).toBe(0)
    await chat.press('s')

    await page.getByTestId('tg-topic').fill('12a')
    await page.getByTestId('tg-save').click()
    await toast(page, 'Topic ID: укажите целое число').waitFor()
    expect(await standin.log({ method: 'PUT', path: CONFIG })).toHaveLength(0)

    await page.getByTestId('tg-topic').fill('12')
    await page.getByTestId('tg-save').click()
    await toast(page, 'Настройки сохранены').waitFor()
    const [put] = await standin.log({ method: 'PUT', path: CONFIG })
    expect(JSON.parse(put.body)).toEqual({ chat_id: '@lirvat_stats', topic_id: 12, enabled: true, send_time: '09:00' })

    await page.getByTestId('tg-with-stats').click()
    await expect.poll(() => testButton.textContent()).toContain('Отправить тест со статистикой')
    await testButton.click()
    await toast(page, 'Тест со статистикой отправлен').waitFor()
    expect(await digestSends()).toEqual([expect.objectContaining({ chat_id: '@lirvat_stats', topic_id: 12, with_stats: true })])
  })

  it('a user opening either admin page lands on "/" and neither is asked', async () => {
    for (const path of ['/admin/telegram-stats', '/admin/stats']) {
      const { page } = await openAs('user', path)
      await page.waitForURL((url) => url.pathname === '/')
      await page.waitForLoadState('networkidle')
      expect(new URL(page.url()).pathname).toBe('/')
    }
    const asked = (await standin.log()).filter((r) => r.path.startsWith('/api/v1/admin/'))
    expect(asked).toEqual([])
  })
})
