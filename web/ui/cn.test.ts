import { describe, expect, it } from 'vitest'
import { cn } from './cn'

describe('cn', () => {
  it.each([
    { name: 'later padding wins', input: ['px-2', 'px-4'], want: 'px-4' },
    { name: 'false condition dropped', input: ['a', { b: false, c: true }], want: 'a c' },
    { name: 'nested lists flattened in order', input: [['a', ['b']], 'c'], want: 'a b c' },
    { name: 'falsy values skipped', input: ['a', null, undefined, false, ''], want: 'a' },
    { name: 'theme colours conflict', input: ['bg-primary', 'bg-secondary'], want: 'bg-secondary' },
    { name: 'different properties kept', input: ['px-2', 'py-4'], want: 'px-2 py-4' },
  ])('$name', ({ input, want }) => {
    expect(cn(...input)).toBe(want)
  })
})
