// The built entry page as the shell serves it: its head in the documented
// order (the build adds the script and stylesheet tags itself) and the
// counter before the mount point.
import { describe, expect, it } from 'vitest'
import { appUrl } from '../support/harness'

describe('entry page', () => {
  it('lists its head elements in order', async () => {
    const page = await (await fetch(appUrl('/'))).text()
    const marks = [
      '<meta charset="UTF-8"',
      'href="/favicon/favicon-96x96.png"',
      'href="/favicon/apple-touch-icon.png"',
      'name="viewport"',
      '<title>LIRVAT — библиотека сэмплов</title>',
      'rel="canonical"',
      'property="og:type"',
      'name="twitter:card"',
      '<script type="module" crossorigin',
      '<link rel="stylesheet" crossorigin',
      '<link rel="manifest" href="/manifest.webmanifest"',
      '</head>',
      '<div id="app">',
    ]
    const at = marks.map((mark) => page.indexOf(mark))
    expect(Object.fromEntries(marks.map((mark, i) => [mark, at[i] >= 0]))).toEqual(
      Object.fromEntries(marks.map((mark) => [mark, true])),
    )
    expect(at).toEqual([...at].sort((a, b) => a - b))
  })
})
