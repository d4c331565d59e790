import { describe, expect, it } from 'vitest'
import { pageTitle } from './pageTitle'
import { initials, roleLabel } from '@/core/session/roleLabel'

describe('pageTitle', () => {
  it.each([
    ['/', 'Главная'],
    ['/search', 'Поиск'],
    ['/packs', 'Паки'],
    ['/favourites', 'Избранное'],
    ['/profile', 'Профиль'],
    // Hidden items still name their page.
    ['/downloads', 'Загрузки'],
    ['/admin/upload', 'Загрузить'],
    ['/admin/packs', 'Паки'],
    ['/admin/worker', 'Воркер'],
    // Its item shows only in the window; the title follows the item everywhere.
    ['/admin/telegram-stats', 'Telegram-сводка'],
    ['/sample-pack/p1', 'Сэмпл-пак'],
    ['/legal/privacy', 'Политика конфиденциальности'],
    ['/legal/disclaimer', 'Отказ от ответственности'],
    ['/legal/copyright', 'Авторские права'],
    ['/legal/terms', 'Пользовательское соглашение'],
    ['/me/partnership', 'Партнёрство'],
    ['/me/packs/upload', 'Мой пак'],
    ['/me/packs/42', 'Мой пак'],
    ['/me/packs', 'Мои паки'],
    ['/me/packs/42/stats', 'Мои паки'],
    ['/moderation', 'Модерация'],
    ['/sample/s1', null],
    ['/no/such/page', null],
  ])('%s -> %s', (path, title) => {
    expect(pageTitle(path)).toBe(title)
  })
})

describe('roleLabel', () => {
  it.each([
    ['user', 'Пользователь'],
    ['artist', 'Автор'],
    ['moderator', 'Модератор'],
    ['partner', 'Партнёр'],
    ['admin', 'Администратор'],
    ['superuser', 'Пользователь'],
    ['toString', 'Пользователь'],
    [null, 'Пользователь'],
  ])('%s -> %s', (role, label) => {
    expect(roleLabel(role)).toBe(label)
  })
})

describe('initials', () => {
  it.each([
    ['maria', 'MA'],
    ['я', 'Я'],
    ['', '?'],
    [null, '?'],
  ])('%s -> %s', (name, want) => {
    expect(initials(name)).toBe(want)
  })
})
