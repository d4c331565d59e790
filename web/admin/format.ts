// How admin pages write counts, dates and times.
import { pluralForm } from '@/catalogue/pages/plural'

/** The count with the locale's grouping and its Russian noun: 1, 2 to 4, any other. */
export function adminCount(count: number, one: string, few: string, many: string): string {
  return `${count.toLocaleString()} ${pluralForm(count, one, few, many)}`
}

const DATE = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric' })
const CLOCK = new Intl.DateTimeFormat('ru-RU', { hour: '2-digit', minute: '2-digit', second: '2-digit' })

function parsed(text: string | null | undefined): Date | null {
  if (!text) return null
  const date = new Date(text)
  return Number.isNaN(date.getTime()) ? null : date
}

/** A creation date as "Mar 5, 2026"; empty when there is none. */
export function adminDate(text: string | null | undefined): string {
  const date = parsed(text)
  return date ? DATE.format(date) : ''
}

/** Local time of day as "09:05:31", or "—". */
export function adminClock(text: string | null | undefined): string {
  const date = parsed(text)
  return date ? CLOCK.format(date) : '—'
}
