// Column widths of the wide list. Every row is its own grid (the list
// places each row on its own), and all of them share these templates, one
// per breakpoint, so the columns line up.
import type { RowShow } from '../row/rowProps'

export interface ColumnTemplates {
  base: string
  sm: string
  lg: string
  xl: string
}

interface Column {
  show: boolean
  /** Widths from the narrowest screens up: base, sm, lg, xl; null: not shown there. */
  widths: [string | null, string | null, string | null, string | null]
}

export function tableColumns(show: RowShow, options: { select?: boolean; edit?: boolean } = {}): ColumnTemplates {
  const actions = options.edit ? '13.5rem' : '11.5rem'
  const columns: Column[] = [
    { show: !!options.select, widths: ['2rem', '2rem', '2rem', '2rem'] },
    { show: !!show.cover, widths: ['3.25rem', '4.25rem', '4.25rem', '4.25rem'] },
    { show: !!show.filename, widths: ['minmax(0,1fr)', 'minmax(0,1fr)', 'minmax(0,1fr)', 'minmax(0,1fr)'] },
    { show: !!show.waveform, widths: ['4rem', '7rem', '12rem', '16rem'] },
    { show: !!show.time, widths: ['3.5rem', '3.5rem', '3.5rem', '3.5rem'] },
    { show: !!show.key, widths: ['3rem', '3rem', '3rem', '3rem'] },
    { show: !!show.bpm, widths: [null, null, '3.5rem', '3.5rem'] },
    { show: true, widths: [options.edit ? '10.5rem' : '8.5rem', actions, actions, actions] },
  ]
  const at = (i: number) =>
    columns
      .filter((c) => c.show && c.widths[i] !== null)
      .map((c) => c.widths[i])
      .join(' ')
  return { base: at(0), sm: at(1), lg: at(2), xl: at(3) }
}

/** The templates as the custom properties the rows' grid classes read. */
export function columnStyle(templates: ColumnTemplates): Record<string, string> {
  return {
    '--cols': templates.base,
    '--cols-sm': templates.sm,
    '--cols-lg': templates.lg,
    '--cols-xl': templates.xl,
  }
}

/** The grid of one wide row (and of the header). */
export const ROW_GRID = 'grid items-center grid-cols-(--cols) sm:grid-cols-(--cols-sm) lg:grid-cols-(--cols-lg) xl:grid-cols-(--cols-xl)'
