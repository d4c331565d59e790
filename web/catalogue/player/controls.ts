// Small rules shared by the player bar and the rows.

export const PRESS_INTERVAL_MS = 100

/**
 * Accepts a press only when the last accepted one is at least `interval`
 * ms old, so a held key or a double press toggles once.
 */
export function createPressLimiter(interval = PRESS_INTERVAL_MS): (action: () => unknown) => boolean {
  let last = -Infinity
  return (action) => {
    const now = Date.now()
    if (now - last < interval) return false
    last = now
    void action()
    return true
  }
}

/** Whole minutes without a leading zero, then two-digit seconds: 0:07, 12:30. */
export function formatPlayerTime(seconds: number): string {
  const whole = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`
}

const TEXT_INPUT_TYPES = new Set(['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'file', 'color', 'image'])
const CONTROL_ROLES = new Set([
  'button', 'slider', 'textbox', 'searchbox', 'combobox', 'spinbutton', 'checkbox', 'radio',
  'switch', 'menuitem', 'menuitemcheckbox', 'menuitemradio', 'option', 'tab', 'listbox',
])

/** A field that takes typed text (Enter there belongs to the field). */
export function isTextField(element: Element | null): boolean {
  if (!element) return false
  if (element.tagName === 'TEXTAREA' || (element as HTMLElement).isContentEditable) return true
  if (element.tagName !== 'INPUT') return false
  return !TEXT_INPUT_TYPES.has((element as HTMLInputElement).type)
}

// Controls that move something with the arrow keys; a plain button does not,
// so arrows pressed on one still belong to the window.
const ARROW_ROLES = new Set([
  'slider', 'textbox', 'searchbox', 'combobox', 'spinbutton', 'radio', 'radiogroup',
  'menu', 'menubar', 'menuitem', 'menuitemcheckbox', 'menuitemradio', 'option', 'tab', 'tablist', 'listbox',
])

/**
 * Whether a key meant for the whole window should be left to the element
 * that has it: a text field, a button, a slider or any other control (Space
 * presses a focused button, arrows move a focused slider).
 */
export function keyBelongsToControl(event: KeyboardEvent): boolean {
  const arrow = event.key.startsWith('Arrow')
  for (const candidate of [event.target, document.activeElement]) {
    if (!(candidate instanceof Element) || candidate === document.body) continue
    if (['INPUT', 'TEXTAREA', 'SELECT'].includes(candidate.tagName)) return true
    if ((candidate as HTMLElement).isContentEditable) return true
    const role = candidate.getAttribute('role')
    if (arrow) {
      if (role && ARROW_ROLES.has(role)) return true
    } else if (candidate.tagName === 'BUTTON' || (role && CONTROL_ROLES.has(role))) {
      return true
    }
  }
  return false
}

/** A sample row, or anything inside one, has the focus: rows handle their own keys. */
export function focusIsInRow(event: KeyboardEvent): boolean {
  for (const candidate of [event.target, document.activeElement]) {
    if (candidate instanceof Element && candidate.closest('[data-asset-item]')) return true
  }
  return false
}
