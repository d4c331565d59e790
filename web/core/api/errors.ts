/**
 * Text form of an error body's `detail`: a text as it is, a list joined by
 * commas (validation entries by their `msg`), a plain-text body as it is;
 * null when there is nothing to show, so the page uses its own message.
 */
export function errorDetail(error: unknown): string | null {
  if (typeof error === 'string') return error || null
  const detail = (error as { detail?: unknown } | null | undefined)?.detail
  if (typeof detail === 'string') return detail || null
  if (Array.isArray(detail)) {
    const parts = detail.map((d) => (typeof d === 'string' ? d : ((d as { msg?: string } | null)?.msg ?? JSON.stringify(d))))
    return parts.join(', ') || null
  }
  return null
}
