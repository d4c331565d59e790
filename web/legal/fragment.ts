// Scrolling to the part of a text that the address names after "#".

/**
 * The element whose id is the fragment without its "#", taken as it
 * stands: no decoding and no selector, so no fragment can throw.
 */
export function fragmentTarget(root: Document, hash: string): HTMLElement | null {
  const id = hash.startsWith('#') ? hash.slice(1) : hash
  return id ? root.getElementById(id) : null
}

/** Smoothly brings the named element to the top; false when nothing is named. */
export function scrollToFragment(root: Document, hash: string): boolean {
  const target = fragmentTarget(root, hash)
  if (!target) return false
  target.scrollIntoView({ behavior: 'smooth', block: 'start' })
  return true
}
