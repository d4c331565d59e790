// Which row the arrow keys of a list play next.
import type { SampleRecord } from '@/core/api/types'
import { keyBelongsToControl } from '../player/controls'

/** Below this window width rows are stacked cards. */
export const NARROW_QUERY = '(max-width: 639px)'

/**
 * Index of the row to play for a step of +1 (down) or -1 (up): with no
 * current row the first or the last, else the neighbour; -1 past either end.
 */
export function arrowTarget(list: readonly SampleRecord[], currentId: string | null | undefined, step: 1 | -1): number {
  if (list.length === 0) return -1
  const at = currentId == null ? -1 : list.findIndex((s) => s.id === currentId)
  const target = at === -1 ? (step > 0 ? 0 : list.length - 1) : at + step
  return target >= 0 && target < list.length ? target : -1
}

/** Arrow keys belong to a focused field or control that moves with them (a slider). */
export function arrowKeyForList(event: KeyboardEvent): 1 | -1 | null {
  if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return null
  if (keyBelongsToControl(event)) return null
  return event.key === 'ArrowDown' ? 1 : -1
}
