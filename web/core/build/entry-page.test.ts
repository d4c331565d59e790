// @vitest-environment node
import { readFileSync } from 'node:fs'
import { describe, expect, it } from 'vitest'
import { fillEntryPage, placeManifestLast } from './entry-page'

const page = readFileSync(new URL('../../index.html', import.meta.url), 'utf8')
const settings = JSON.parse(readFileSync(new URL('../../../configuration/settings.json', import.meta.url), 'utf8'))

describe('fillEntryPage', () => {
  it.each([
    ['html escaping', '<meta content="%LIRVAT:a%">', { a: '"><script>x</script>' }, '<meta content="&quot;&gt;&lt;script&gt;x&lt;/script&gt;">'],
    ['json inside a script', '<script>f(%LIRVAT_JSON:a%)</script>', { a: '</script><b>' }, '<script>f("\\u003c/script>\\u003cb>")</script>'],
    ['empty meta left out', '<meta name="%LIRVAT:m%" content="x" /><p>', { m: '' }, '<p>'],
    ['empty noscript left out', '<noscript><img src="%LIRVAT:p%"></noscript><div>', { p: '' }, '<div>'],
    ['site address without trailing slash', '<link href="%LIRVAT:siteUrl%/">', { siteUrl: 'https://x.ru/' }, '<link href="https://x.ru/">'],
  ])('%s', (_, input, values, output) => {
    expect(fillEntryPage(input, values)).toBe(output)
  })

  it('refuses an unknown setting', () => {
    expect(() => fillEntryPage('%LIRVAT:nope%', {})).toThrow(/nope/)
  })

  it('the entry page names only known settings', () => {
    const filled = fillEntryPage(page, settings)
    expect(filled).not.toMatch(/%LIRVAT/)
    expect(filled).toContain(`<link rel="canonical" href="${settings.siteUrl.replace(/\/$/, '')}/" />`)
    expect(filled.indexOf('__DESKTOP_IPC__')).toBeLessThan(filled.indexOf('<div id="app">'))
  })
})

describe('placeManifestLast', () => {
  const manifest = '<link rel="manifest" href="/manifest.webmanifest" />'
  it.each([
    [
      'after the tags the build added',
      `<head>\n    ${manifest}\n    <script type="module" src="/a.js"></script>\n    <link rel="stylesheet" href="/a.css">\n  </head>`,
      `<head>\n    <script type="module" src="/a.js"></script>\n    <link rel="stylesheet" href="/a.css">\n    ${manifest}\n  </head>`,
    ],
    ['already last', `<head>\n    <title>t</title>\n    ${manifest}\n  </head>`, `<head>\n    <title>t</title>\n    ${manifest}\n  </head>`],
    ['no manifest', '<head>\n    <title>t</title>\n  </head>', '<head>\n    <title>t</title>\n  </head>'],
  ])('%s', (_, input, output) => {
    expect(placeManifestLast(input)).toBe(output)
  })
})
