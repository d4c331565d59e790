// The pack list as a CSV file for spreadsheets: BOM, CR LF between lines,
// none after the last, fields quoted only when they must be.
import type { SamplePackRecord } from '@/core/api/types'

export const CSV_TYPE = 'text/csv;charset=utf-8'
const HEADER = ['id', 'title', 'description', 'created_at', 'creator']

// A spreadsheet runs a cell that starts with one of these as a formula; a
// leading apostrophe makes it text.
const FORMULA_START = /^[=+\-@\t\r]/

export function csvField(value: unknown): string {
  let text = value == null ? '' : String(value)
  if (FORMULA_START.test(text)) text = `'${text}`
  text = text.replaceAll('"', '""')
  return /[",\n\r]/.test(text) ? `"${text}"` : text
}

export function packsCsv(packs: readonly SamplePackRecord[]): string {
  const rows = packs.map((p) => [p.id, p.title, p.description, p.created_at, p.creator?.username || p.created_by || ''])
  return '\uFEFF' + [HEADER, ...rows].map((row) => row.map(csvField).join(',')).join('\r\n')
}

/** Today in UTC as YYYY-MM-DD, the date of the exported files' names. */
export const utcDay = (now: Date) => now.toISOString().slice(0, 10)

export const csvFileName = (now: Date) => `packs-${utcDay(now)}.csv`
