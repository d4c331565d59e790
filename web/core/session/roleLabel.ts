const labels: Record<string, string> = {
  user: 'Пользователь',
  artist: 'Автор',
  moderator: 'Модератор',
  partner: 'Партнёр',
  admin: 'Администратор',
}

export function roleLabel(role: string | null | undefined): string {
  return (role && Object.hasOwn(labels, role) ? labels[role] : undefined) ?? labels.user
}

/** Up to two leading characters of the name in upper case, "?" without one. */
export function initials(username: string | null | undefined): string {
  return username ? Array.from(username).slice(0, 2).join('').toUpperCase() : '?'
}
