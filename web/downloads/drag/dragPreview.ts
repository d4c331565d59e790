// The floating square that follows the pointer while a row is dragged: the
// pack cover, or a note without one. One at a time for the whole page.

export const PREVIEW_SIZE = 72

let preview: HTMLElement | null = null

function place(element: HTMLElement, x: number, y: number): void {
  element.style.left = `${x - PREVIEW_SIZE / 2}px`
  element.style.top = `${y - PREVIEW_SIZE / 2}px`
}

export function showDragPreview(x: number, y: number, coverUrl?: string | null): void {
  removeDragPreview()
  const element = document.createElement('div')
  element.dataset.testid = 'drag-preview'
  Object.assign(element.style, {
    position: 'fixed',
    zIndex: '999999',
    pointerEvents: 'none',
    width: `${PREVIEW_SIZE}px`,
    height: `${PREVIEW_SIZE}px`,
    borderRadius: '10px',
    overflow: 'hidden',
    boxShadow: '0 4px 16px rgba(0, 0, 0, 0.5)',
    background: '#18181b',
    opacity: '0.92',
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
  })
  if (coverUrl) {
    const image = document.createElement('img')
    image.src = coverUrl
    image.alt = ''
    Object.assign(image.style, { width: '100%', height: '100%', objectFit: 'cover' })
    element.appendChild(image)
  } else {
    const note = document.createElement('span')
    note.textContent = '♪'
    Object.assign(note.style, { fontSize: '28px', color: '#a1a1aa' })
    element.appendChild(note)
  }
  place(element, x, y)
  document.body.appendChild(element)
  preview = element
}

export function moveDragPreview(x: number, y: number): void {
  if (preview) place(preview, x, y)
}

export function removeDragPreview(): void {
  preview?.remove()
  preview = null
}
