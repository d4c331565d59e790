import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import { clearTokens, getAccessToken } from '@/core/api/tokens'
import { freshFakeApi } from '@/test-support/fakeApi'
import AuthPage from './AuthPage.vue'

vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeApi')).fakeClientModule())
vi.mock('@/core/bridge', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/core/bridge')>()),
  openUrl: vi.fn(async () => undefined),
}))

const USER = { id: 'u1', email: 'a@b.c', username: 'ab', role: 'user', is_active: true, created_at: '2026-03-01' }

async function openAuth() {
  const api = freshFakeApi()
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', name: 'Home', component: { render: () => null } },
      { path: '/auth', name: 'Auth', component: AuthPage },
      { path: '/legal/:page', component: { render: () => null } },
    ],
  })
  await router.push('/auth')
  const wrapper = mount(AuthPage, { global: { plugins: [router] }, attachTo: document.body })
  return { api, router, wrapper }
}

const fields = (w: VueWrapper) => w.findAll('input').map((i) => (i.element as HTMLInputElement).value)
const message = (w: VueWrapper) => {
  const box = w.find('[data-testid="auth-message"]')
  return box.exists() ? [box.text(), box.attributes('data-error') === 'true'] : null
}
const submitButton = (w: VueWrapper) => w.get('button[type="submit"]')

async function fill(w: VueWrapper, values: string[]) {
  const inputs = w.findAll('input')
  for (const [i, value] of values.entries()) await inputs[i].setValue(value)
}

beforeEach(() => {
  setActivePinia(createPinia())
  clearTokens()
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

describe('AuthPage forms', () => {
  type Answer = (call: Awaited<ReturnType<typeof openAuth>>['api']) => Promise<void>
  it.each<[string, 'sign-in' | 'sign-up', Answer, { message: [string, boolean] | null; title: string; fields: string[]; path: string }]>([
    [
      'sign-in succeeds and goes home',
      'sign-in',
      async (api) => {
        await api.last().ok({ access_token: 'A', refresh_token: 'R' })
        await api.last().ok(USER)
      },
      { message: null, title: 'Вход в аккаунт', fields: ['a@b.c', 'secret1'], path: '/' },
    ],
    ['sign-in refused', 'sign-in', (api) => api.last().fail(401, { detail: 'x' }), { message: ['Неверный email или пароль', true], title: 'Вход в аккаунт', fields: ['a@b.c', 'secret1'], path: '/auth' }],
    ['sign-in dropped', 'sign-in', (api) => api.last().drop(), { message: ['Произошла ошибка', true], title: 'Вход в аккаунт', fields: ['a@b.c', 'secret1'], path: '/auth' }],
    [
      'sign-up succeeds: sign-in mode with e-mail and password kept',
      'sign-up',
      (api) => api.last().ok({ id: 'u2' }, 201),
      { message: ['Регистрация успешна! Теперь войдите в аккаунт.', false], title: 'Вход в аккаунт', fields: ['a@b.c', 'secret1'], path: '/auth' },
    ],
    ['sign-up refused', 'sign-up', (api) => api.last().fail(400, { detail: 'exists' }), { message: ['Ошибка регистрации', true], title: 'Регистрация', fields: ['ab', 'a@b.c', 'secret1'], path: '/auth' }],
    ['sign-up dropped', 'sign-up', (api) => api.last().drop(), { message: ['Произошла ошибка', true], title: 'Регистрация', fields: ['ab', 'a@b.c', 'secret1'], path: '/auth' }],
  ])('%s', async (_, mode, answer, expected) => {
    const { api, router, wrapper } = await openAuth()
    if (mode === 'sign-up') {
      await wrapper.get('[data-testid="auth-mode-switch"]').trigger('click')
      await fill(wrapper, ['ab', 'a@b.c', 'secret1'])
    } else {
      await fill(wrapper, ['a@b.c', 'secret1'])
    }
    await wrapper.get('form').trigger('submit')
    await flushPromises()
    // While the request runs: "Загрузка..." and nothing to press.
    expect(submitButton(wrapper).text()).toBe('Загрузка...')
    expect(submitButton(wrapper).attributes('disabled')).toBeDefined()
    expect(wrapper.get('[data-testid="telegram-sign-in"]').attributes('disabled')).toBeDefined()
    expect(api.last().path).toBe(mode === 'sign-in' ? '/api/v1/auth/signin' : '/api/v1/auth/signup')
    await answer(api)
    await flushPromises()
    expect(message(wrapper)).toEqual(expected.message)
    expect(wrapper.get('[data-testid="auth-title"]').text()).toBe(expected.title)
    expect(fields(wrapper)).toEqual(expected.fields)
    expect(router.currentRoute.value.path).toBe(expected.path)
    expect(submitButton(wrapper).attributes('disabled')).toBeUndefined()
  })

  it('switching the mode clears the fields and the message', async () => {
    const { api, wrapper } = await openAuth()
    await fill(wrapper, ['a@b.c', 'wrong'])
    await wrapper.get('form').trigger('submit')
    await api.last().fail(401)
    await flushPromises()
    expect(message(wrapper)?.[0]).toBe('Неверный email или пароль')
    await wrapper.get('[data-testid="auth-mode-switch"]').trigger('click')
    expect(wrapper.get('[data-testid="auth-title"]').text()).toBe('Регистрация')
    expect(wrapper.get('button[type="submit"]').text()).toBe('Зарегистрироваться')
    expect(fields(wrapper)).toEqual(['', '', ''])
    expect(message(wrapper)).toBeNull()
    await wrapper.get('[data-testid="auth-mode-switch"]').trigger('click')
    expect(wrapper.get('[data-testid="auth-mode-switch"]').text()).toBe('Нет аккаунта? Зарегистрироваться')
  })
})

describe('AuthPage with the Telegram bot', () => {
  async function reachFinishing() {
    vi.useFakeTimers({ toFake: ['setTimeout'] })
    const opened = await openAuth()
    const { api, wrapper } = opened
    await wrapper.get('[data-testid="telegram-sign-in"]').trigger('click')
    expect(wrapper.get('[data-testid="telegram-sign-in"]').text()).toBe('Ожидание подтверждения...')
    await api.last().ok({ session_token: 'st', deep_link: 'https://t.me/x?start=st', expires_in: 600 })
    expect(message(wrapper)).toEqual(['Открываем Telegram...', false])
    await vi.advanceTimersByTimeAsync(2000)
    expect(api.last()).toMatchObject({ path: '/api/v1/auth/telegram-auth-status', init: { params: { query: { session_token: 'st' } } } })
    await api.last().ok({ status: 'linked', telegram_linked_account_id: 'tg-1' })
    await flushPromises()
    return opened
  }

  it('"linked" opens the finishing form: three required fields, no Telegram button, no mode switch', async () => {
    const { wrapper } = await reachFinishing()
    expect(wrapper.get('[data-testid="auth-title"]').text()).toBe('Завершение регистрации')
    expect(message(wrapper)).toEqual(['Введите email и пароль для завершения регистрации.', false])
    expect(wrapper.findAll('input').map((i) => [i.attributes('type'), i.attributes('placeholder'), i.attributes('required')])).toEqual([
      ['text', 'Имя пользователя', ''],
      ['email', 'name@example.com', ''],
      ['password', 'Не менее 8 символов', ''],
    ])
    expect(wrapper.find('[data-testid="telegram-sign-in"]').exists()).toBe(false)
    expect(wrapper.find('[data-testid="auth-mode-switch"]').exists()).toBe(false)
  })

  it.each<[string, 'ok' | 'fail' | 'drop', [string, boolean], string]>([
    ['succeeds: back to the main form', 'ok', ['Регистрация успешна! Нажмите «Войти через Telegram» для входа.', false], 'Вход в аккаунт'],
    ['is refused', 'fail', ['Ошибка регистрации', true], 'Завершение регистрации'],
    ['is dropped', 'drop', ['Ошибка регистрации', true], 'Завершение регистрации'],
  ])('the finishing sign-up %s', async (_, how, expected, title) => {
    const { api, wrapper } = await reachFinishing()
    await fill(wrapper, ['tg user', 'tg@b.c', 'secret12'])
    await wrapper.get('form').trigger('submit')
    await flushPromises()
    expect(wrapper.get('button[type="submit"]').text()).toBe('Загрузка...')
    const call = api.last()
    expect(call.init.body).toEqual({ email: 'tg@b.c', password: 'secret12', username: 'tg user', telegram_linked_account_id: 'tg-1' })
    if (how === 'ok') await call.ok({ id: 'u3' }, 201)
    else if (how === 'fail') await call.fail(400)
    else await call.drop()
    await flushPromises()
    expect(message(wrapper)).toEqual(expected)
    expect(wrapper.get('[data-testid="auth-title"]').text()).toBe(title)
    expect(getAccessToken()).toBeNull()
  })
})
