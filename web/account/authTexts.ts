// The sign-in page's own texts, by mode.
export type AuthMode = 'sign-in' | 'sign-up' | 'finishing'

const MODES: Record<AuthMode, { title: string; subtitle: string }> = {
  'sign-in': { title: 'Вход в аккаунт', subtitle: 'Введите ваш email для входа в аккаунт' },
  'sign-up': { title: 'Регистрация', subtitle: 'Создайте новый аккаунт для начала работы' },
  finishing: { title: 'Завершение регистрации', subtitle: 'Введите email и пароль для привязки к аккаунту Telegram' },
}

export const modeTexts = (mode: AuthMode) => MODES[mode]

export const AUTH_TEXTS = {
  loading: 'Загрузка...',
  failed: 'Произошла ошибка',
  signUpFailed: 'Ошибка регистрации',
  signedUp: 'Регистрация успешна! Теперь войдите в аккаунт.',
  finished: 'Регистрация успешна! Нажмите «Войти через Telegram» для входа.',
  emailPlaceholder: 'name@example.com',
} as const
