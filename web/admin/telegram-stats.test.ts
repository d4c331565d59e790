import { describe, expect, it } from 'vitest'
import { CHAT_REQUIRED, defaultDigestForm, digestBody, digestForm, TOPIC_NOT_WHOLE } from './telegram-stats'

describe('digestBody', () => {
  const form = (extra: Partial<ReturnType<typeof defaultDigestForm>>) => ({ ...defaultDigestForm(), chat: '@chan', ...extra })
  it.each([
    ['empty topic saves null', { topic: '' }, { topic_id: null }],
    ['blank topic saves null', { topic: '  ' }, { topic_id: null }],
    ['a whole topic saves the number', { topic: '12' }, { topic_id: 12 }],
    ['a negative topic stays whole', { topic: ' -3 ' }, { topic_id: -3 }],
    ['empty time saves 09:00', { time: '' }, { send_time: '09:00' }],
    ['a time is kept', { time: '18:30' }, { send_time: '18:30' }],
    ['the chat is trimmed', { chat: '  -1001234567890 ' }, { chat_id: '-1001234567890' }],
    ['disabled stays disabled', { enabled: false }, { enabled: false }],
  ])('%s', (_, extra, expected) => {
    const result = digestBody(form(extra))
    expect('body' in result && result.body).toMatchObject(expected)
  })

  it.each([
    ['12a', TOPIC_NOT_WHOLE],
    ['1.5', TOPIC_NOT_WHOLE],
    ['1e3', TOPIC_NOT_WHOLE],
  ])('topic %j is refused', (topic, error) => {
    expect(digestBody(form({ topic }))).toEqual({ error })
  })

  it('an empty chat is refused before anything else', () => {
    expect(digestBody(form({ chat: '   ', topic: 'x' }))).toEqual({ error: CHAT_REQUIRED })
  })
})

describe('digestForm', () => {
  it('shows a null topic as an empty field', () => {
    expect(digestForm({ chat_id: '@c', topic_id: null, enabled: false, send_time: '07:15' })).toEqual({
      chat: '@c',
      topic: '',
      enabled: false,
      time: '07:15',
    })
    expect(digestForm({ chat_id: '@c', topic_id: 0, enabled: true, send_time: '07:15' }).topic).toBe('0')
  })
})
