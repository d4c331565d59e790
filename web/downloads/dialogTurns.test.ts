import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick, ref } from 'vue'
import { NEXT_DIALOG_DELAY_MS, createDialogTurns, useNotQueuedNote } from './dialogTurns'

/** A window's two download dialogs: a refusal's (its code while open) and the note of what was not queued. */
function dialogs() {
  const gate = ref<string | null>(null)
  const notQueued = ref<string | null>(null)
  const turns = createDialogTurns(() => gate.value !== null || notQueued.value !== null)
  const note = useNotQueuedNote(notQueued, turns)
  /** Takes a turn to open the gate dialog with `code`. */
  const explain = (code: string) =>
    turns.take(() => {
      if (gate.value !== null) return false
      gate.value = code
      return true
    })
  return { gate, notQueued, note, explain }
}

const named = (title: string, packTitle = 'Ночь', packId = 'p1') => ({ packId, packTitle, title })

/** The dialog that has closed is seen to close, and the next one opens. */
async function nextOpens() {
  await nextTick()
  await vi.advanceTimersByTimeAsync(NEXT_DIALOG_DELAY_MS)
}

describe('the download dialogs of a window', () => {
  beforeEach(() => {
    vi.useFakeTimers()
  })
  afterEach(() => {
    vi.useRealTimers()
  })

  it('open one at a time, in the order they came, each a moment after the one before closes', async () => {
    const { gate, notQueued, note, explain } = dialogs()
    explain('subscription_required')
    note.tell([named('Удар')])
    explain('telegram_not_linked')
    expect([gate.value, notQueued.value]).toEqual(['subscription_required', null])

    gate.value = null
    await nextTick()
    await vi.advanceTimersByTimeAsync(NEXT_DIALOG_DELAY_MS - 1)
    expect(notQueued.value).toBeNull()
    await vi.advanceTimersByTimeAsync(1)
    expect([gate.value, notQueued.value]).toEqual([null, '«Удар» (пак «Ночь»)'])

    notQueued.value = null
    await nextOpens()
    expect([gate.value, notQueued.value]).toEqual(['telegram_not_linked', null])
    gate.value = null
    await nextOpens()
    expect([gate.value, notQueued.value]).toEqual([null, null])
  })

  it('say in one note what else is not queued while it is open or waiting, and start afresh once it is closed', async () => {
    const { gate, notQueued, note, explain } = dialogs()
    explain('subscription_required')
    note.tell([named('Удар')])
    note.tell([named('Хлопок')])
    gate.value = null
    await nextOpens()
    expect(notQueued.value).toBe('Сэмплы пака «Ночь» (2)')
    note.tell([named('Шорох', 'Утро', 'p2')])
    expect(notQueued.value).toBe('Сэмплы разных паков (3)')

    notQueued.value = null
    note.tell([named('Шорох', 'Утро', 'p2')])
    expect(notQueued.value).toBe('«Шорох» (пак «Утро»)')
  })

  it('open at once when none is open, and say nothing for nothing refused', () => {
    const { notQueued, note, explain, gate } = dialogs()
    note.tell([])
    expect(notQueued.value).toBeNull()
    explain('subscription_required')
    expect(gate.value).toBe('subscription_required')
  })
})
