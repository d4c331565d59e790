import { describe, expect, it } from 'vitest'
import { avatarAddress, avatarColourIndex, initials, pageCount, pagerButtons, telegramProfile, USER_PAGE_SIZE } from './people'

describe('user rows', () => {
  it.each([
    ['avatar_url wins over a path', { avatar_url: 'https://cdn/a.png', avatar_path: 'x.png' }, 'https://base/', 'https://cdn/a.png'],
    ['slash on both sides joined once', { avatar_url: null, avatar_path: '/u/1.png' }, 'https://base/', 'https://base/u/1.png'],
    ['no slash on either side', { avatar_url: '', avatar_path: 'u/1.png' }, 'https://base', 'https://base/u/1.png'],
    ['no picture', { avatar_url: null, avatar_path: null }, 'https://base/', null],
  ])('avatar address: %s', (_, user, base, expected) => {
    expect(avatarAddress(user, base)).toBe(expected)
  })

  it.each([
    [{ username: 'ab', email: 'z@x' }, 3, 'AB'],
    [{ username: '', email: 'mail@x' }, 'mail@x'.split('').reduce((s, c) => s + c.charCodeAt(0), 0) % 6, 'MA'],
    [{ username: '', email: '' }, 0, '?'],
    [{ username: 'я', email: '' }, 'я'.charCodeAt(0) % 6, 'Я'],
  ])('colour and initials of %o', (user, colour, letters) => {
    expect(avatarColourIndex(user)).toBe(colour)
    expect(initials(user)).toBe(letters)
  })

  it.each([
    ['@tg_fan', 'https://t.me/tg_fan'],
    ['a b/../c', 'https://t.me/a%20b%2F..%2Fc'],
    [null, null],
  ])('telegram profile of %s', (name, expected) => {
    expect(telegramProfile(name, 'https://t.me/')).toBe(expected)
  })

  it.each([
    [0, 1, [1]],
    [20, 1, [1]],
    [21, 2, [1, 2]],
    [130, 7, [1, 2, 3, 4, 5]],
  ])('%i users: %i pages, buttons %o', (total, pages, buttons) => {
    expect(pageCount(total, USER_PAGE_SIZE)).toBe(pages)
    expect(pagerButtons(pages)).toEqual(buttons)
  })
})
