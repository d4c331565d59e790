import { describe, expect, it } from 'vitest'
import { roleFlags, roleOf } from './roles'

describe('roleFlags', () => {
  it.each([
    ['user', { isAdmin: false, isArtist: false, isModerator: false, isPartner: false }],
    ['artist', { isAdmin: false, isArtist: true, isModerator: false, isPartner: false }],
    ['moderator', { isAdmin: false, isArtist: false, isModerator: true, isPartner: false }],
    ['partner', { isAdmin: false, isArtist: true, isModerator: false, isPartner: true }],
    ['admin', { isAdmin: true, isArtist: true, isModerator: true, isPartner: true }],
    ['superuser', { isAdmin: false, isArtist: false, isModerator: false, isPartner: false }],
  ])('%s', (role, flags) => {
    expect(roleFlags(role)).toEqual(flags)
  })

  it.each([
    [null, 'user'],
    [{}, 'user'],
    [{ role: null }, 'user'],
    [{ role: 'admin' }, 'admin'],
  ])('role of %j is %s', (user, role) => {
    expect(roleOf(user as never)).toBe(role)
  })
})
