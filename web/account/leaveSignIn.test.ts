import { afterEach, describe, expect, it } from 'vitest'
import { createRouter, createWebHistory } from 'vue-router'
import { clearTokens, setTokens } from '@/core/api/tokens'
import { escapeLeaves, pageBefore } from './leaveSignIn'

const Page = { render: () => null }

function appRouter() {
  return createRouter({
    history: createWebHistory(),
    routes: [
      { path: '/', name: 'Home', component: Page },
      { path: '/packs', component: Page },
      { path: '/auth', name: 'Auth', component: Page, meta: { guest: true } },
      { path: '/profile', component: Page, meta: { requiresAuth: true } },
    ],
  })
}

afterEach(() => {
  clearTokens()
  document.body.innerHTML = ''
})

describe('the page before sign-in', () => {
  it.each([
    { name: 'a public page', before: ['/packs'], token: false, want: '/packs' },
    { name: 'none: the app opened on sign-in', before: [], token: false, want: null },
    { name: 'an account page without a token would bounce back', before: ['/profile'], token: false, want: null },
    { name: 'an account page with a token', before: ['/profile'], token: true, want: '/profile' },
    { name: 'the sign-in page itself', before: ['/auth?x=1'], token: false, want: null },
    { name: 'an address no page answers', before: ['/no/such'], token: false, want: null },
  ])('$name', async ({ before, token, want }) => {
    // The first page of the load: the sign-in page itself when nothing came before.
    const first = before.length ? '/' : '/auth'
    window.history.replaceState(null, '', first)
    const router = appRouter()
    await router.replace(first)
    for (const path of before) await router.push(path)
    if (before.length) await router.push('/auth')
    // A token set only now: the page before is judged as it stands when leaving.
    if (token) setTokens('access', 'refresh')
    expect(pageBefore(router)).toBe(want)
  })
})

describe('Escape on the sign-in page', () => {
  const escape = (init: KeyboardEventInit = {}) => new KeyboardEvent('keydown', { key: 'Escape', cancelable: true, ...init })

  it.each([
    { name: 'nothing focused', html: '<button>x</button>', focus: null, event: escape(), leaves: true },
    { name: 'a button focused', html: '<button>x</button>', focus: 'button', event: escape(), leaves: true },
    { name: 'a field being edited', html: '<input type="email">', focus: 'input', event: escape(), leaves: false },
    { name: 'an editable area', html: '<div contenteditable="true" tabindex="0">x</div>', focus: 'div', event: escape(), leaves: false },
    { name: 'an open dialog takes it', html: '<div role="dialog"></div>', focus: null, event: escape(), leaves: false },
    { name: 'another key', html: '', focus: null, event: new KeyboardEvent('keydown', { key: 'Enter' }), leaves: false },
  ])('$name: $leaves', ({ html, focus, event, leaves }) => {
    document.body.innerHTML = html
    if (focus) document.querySelector<HTMLElement>(focus)!.focus()
    expect(escapeLeaves(event)).toBe(leaves)
  })

  it('is left alone once something else handled it', () => {
    const event = escape()
    event.preventDefault()
    expect(escapeLeaves(event)).toBe(false)
  })
})
