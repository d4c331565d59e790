import { describe, expect, it } from 'vitest'
import { browserFileName, disclaimerAccepted, DISCLAIMER_ACCEPTED_KEY, recognizeGate, recordDisclaimerAccepted } from './download'

describe('gate recognition of a refused download link', () => {
  it.each([
    [
      '403 with a gate in detail',
      403,
      { detail: { code: 'subscription_required', channel_link: 'https://t.me/c', message: 'sub' } },
      { code: 'subscription_required', message: 'sub', channel_link: 'https://t.me/c', link: null },
    ],
    [
      '403 with the gate as the body',
      403,
      { code: 'telegram_not_linked', link: '/profile' },
      { code: 'telegram_not_linked', message: null, channel_link: null, link: '/profile' },
    ],
    ['403 with an empty body', 403, undefined, { code: 'forbidden', message: 'Download not allowed' }],
    ['403 with a non-JSON text', 403, 'Forbidden', { code: 'forbidden', message: 'Download not allowed' }],
    ['403 with JSON null', 403, null, { code: 'forbidden', message: 'Download not allowed' }],
    ['403 with a gate without code', 403, { detail: { message: 'no' } }, { code: 'unknown', message: 'no', channel_link: null, link: null }],
    ['404 with a text detail', 404, { detail: 'Not found' }, { code: 'unknown', message: null, channel_link: null, link: null }],
    ['400 with a top-level code', 400, { code: 'bot_not_channel_admin' }, { code: 'bot_not_channel_admin', message: null, channel_link: null, link: null }],
    ['500 without detail or code', 500, { error: 'boom' }, null],
    ['500 with a text body', 500, 'Internal Server Error', null],
  ])('%s', (_, status, body, expected) => {
    expect(recognizeGate(status, body)).toEqual(expected)
  })
})

describe('browser file name', () => {
  it.each([
    ['Kick: 808/hard', 'Kick 808hard'],
    ['  spaced  ', 'spaced'],
    ['/:*?"<>|%\\', 'sample-abcdef12'],
    ['   ', 'sample-abcdef12'],
    [undefined, 'sample-abcdef12'],
    ['Пэд №1', 'Пэд №1'],
  ])('%j -> %j', (suggested, name) => {
    expect(browserFileName('abcdef1234567890', suggested)).toBe(name)
  })
})

describe('disclaimer flag', () => {
  const memory = (initial: Record<string, string> = {}) => {
    const data = new Map(Object.entries(initial))
    return {
      getItem: (k: string) => data.get(k) ?? null,
      setItem: (k: string, v: string) => void data.set(k, v),
      data,
    } as unknown as Storage & { data: Map<string, string> }
  }
  const throwing = {
    getItem() {
      throw new Error('denied')
    },
    setItem() {
      throw new Error('denied')
    },
  } as unknown as Storage

  it('is off until accepted, then stays on', () => {
    const storage = memory()
    expect(disclaimerAccepted(() => storage)).toBe(false)
    recordDisclaimerAccepted(() => storage)
    expect(storage.data.get(DISCLAIMER_ACCEPTED_KEY)).toBe('true')
    expect(disclaimerAccepted(() => storage)).toBe(true)
  })

  it('counts as accepted when storage cannot be read, and a failed write is ignored', () => {
    expect(disclaimerAccepted(() => throwing)).toBe(true)
    expect(() => recordDisclaimerAccepted(() => throwing)).not.toThrow()
  })
})
