import { describe, expect, it } from 'vitest'
import { cacheNamePart } from './dragImages'

describe('cacheNamePart', () => {
  it.each([
    ['3f2a-91_b', '3f2a-91_b'],
    ['../../etc/passwd', '%2E%2E%2F%2E%2E%2Fetc%2Fpasswd'],
    ['..', '%2E%2E'],
    ['a\\b', 'a%5Cb'],
    ['a%2Fb', 'a%252Fb'],
    ['пак', '%D0%BF%D0%B0%D0%BA'],
  ])('%j gives %j', (packId, part) => {
    expect(cacheNamePart(packId)).toBe(part)
    expect(part).toMatch(/^[A-Za-z0-9_%-]+$/)
  })
})
