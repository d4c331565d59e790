// What the profile page derives from the signed-in user, and its name edit.
import { ref } from 'vue'
import { initials } from '@/core/session/roleLabel'
import { whileBusy } from './busy'

/** The first two characters of the name in upper case; empty without a name. */
export function profileInitials(username: string | null | undefined): string {
  return username ? initials(username) : ''
}

const MONTH_YEAR = new Intl.DateTimeFormat('ru-RU', { month: 'long', year: 'numeric' })

/** The month and year of joining, e.g. "март 2026 г."; empty when unknown. */
export function memberSince(createdAt: string | null | undefined): string {
  if (!createdAt) return ''
  const date = new Date(createdAt)
  return Number.isNaN(date.getTime()) ? '' : MONTH_YEAR.format(date)
}

/** The photo buttons a user with or without a picture gets. */
export function photoActions(avatarUrl: string | null | undefined) {
  return { choose: avatarUrl ? 'Сменить фото' : 'Добавить фото', remove: Boolean(avatarUrl) }
}

/**
 * Editing the user name: Enter or the check saves the trimmed name (a blank
 * one saves nothing and editing goes on); Escape or the cross drops it.
 */
export function useNameEdit(save: (name: string) => Promise<unknown>) {
  const editing = ref(false)
  const draft = ref('')
  const saving = ref(false)

  function start(current: string | null | undefined) {
    draft.value = current ?? ''
    editing.value = true
  }

  async function submit() {
    const name = draft.value.trim()
    if (!name || saving.value) return
    // A refused or failed change leaves the old name shown.
    await whileBusy(saving, () => save(name))
    editing.value = false
  }

  function cancel() {
    editing.value = false
  }

  return { editing, draft, saving, start, submit, cancel }
}
