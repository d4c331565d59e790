// The legal texts in Chromium: the terms opened at their copyright section
// scroll there smoothly, leaving 2rem above it; a fragment naming nothing
// leaves the page at its top; in a browser the sidebar's footer links and
// the cookie bar's link are plain links that load their page afresh.
import { describe, expect, it } from 'vitest'
import { useAppBrowser } from '../support/harness'

const openPage = useAppBrowser()

describe('legal pages', () => {
  it('the terms opened at #copyright-disputes scroll section 3 to 2rem below the top', async () => {
    const { page } = await openPage('/legal/terms#copyright-disputes', { viewport: { width: 1280, height: 600 } })
    const section = page.locator('#copyright-disputes')
    await section.waitFor()
    const gap = () =>
      page.evaluate(() => {
        const area = document.querySelector('[data-testid="page-scroll"] [data-overlayscrollbars-viewport]') as HTMLElement
        const top = document.getElementById('copyright-disputes')!.getBoundingClientRect().top
        return Math.round(top - area.getBoundingClientRect().top)
      })
    await expect.poll(gap, { timeout: 5000 }).toBe(32)
  })

  it('a fragment that names nothing leaves the page at its top', async () => {
    const { page } = await openPage('/legal/terms#%E0')
    await page.locator('#copyright-disputes').waitFor()
    await page.waitForTimeout(500)
    const scrolled = await page.evaluate(() =>
      [...document.querySelectorAll('[data-overlayscrollbars-viewport]')].map((e) => (e as HTMLElement).scrollTop),
    )
    expect(scrolled.length).toBeGreaterThan(0)
    expect(scrolled.every((top) => top === 0)).toBe(true)
  })

  it.each([
    ['footer-links', 'Соглашение', '/legal/terms', 'Пользовательское соглашение'],
    ['footer-links', 'Конфиденциальность', '/legal/privacy', 'Политика конфиденциальности и обработки персональных данных'],
    ['footer-links', 'Disclaimer', '/legal/disclaimer', 'Отказ от ответственности (Disclaimer)'],
    ['footer-links', 'Авторские права', '/legal/copyright', 'Политика в отношении авторских прав'],
    ['cookie-banner', 'Политикой конфиденциальности', '/legal/privacy', 'Политика конфиденциальности и обработки персональных данных'],
  ])('in %s, the link "%s" loads %s afresh', async (place, title, path, heading) => {
    const { page } = await openPage('/packs')
    const links = page.getByTestId(place)
    await links.waitFor()
    await page.evaluate(() => ((window as { sameLoad?: boolean }).sameLoad = true))
    await links.getByRole('link', { name: title, exact: true }).click()
    await page.locator('[data-page="legal"]').getByRole('heading', { level: 1, name: heading }).waitFor()
    expect(new URL(page.url()).pathname).toBe(path)
    expect(await page.evaluate(() => (window as { sameLoad?: boolean }).sameLoad)).toBeUndefined()
  })
})
