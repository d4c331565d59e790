// What a sample row takes, shared by the row and the lists that pass the
// same properties on to every row.
import type { Component } from 'vue'
import type { SampleRecord, TagRecord } from '@/core/api/types'

export interface RowShow {
  cover?: boolean
  play?: boolean
  filename?: boolean
  tags?: boolean
  waveform?: boolean
  time?: boolean
  key?: boolean
  bpm?: boolean
}

export const SHOW_ALL: Required<RowShow> = {
  cover: true,
  play: true,
  filename: true,
  tags: true,
  waveform: true,
  time: true,
  key: true,
  bpm: true,
}

export interface RowAction {
  label: string
  icon?: Component
  onClick: (sample: SampleRecord) => unknown
}

/** The row properties a list hands on unchanged. */
export interface RowHandlers {
  download?: (sample: SampleRecord) => unknown
  additionalActions?: RowAction[]
  onTagClick?: (tag: TagRecord) => unknown
  onEdit?: (sample: SampleRecord) => unknown
  onDelete?: (sample: SampleRecord) => unknown
  onChangeAuthor?: (sample: SampleRecord) => unknown
  onTagSave?: (sample: SampleRecord, tagIds: number[]) => unknown
  searchTags?: (text: string) => Promise<TagRecord[]> | TagRecord[]
  onSelect?: (sampleId: string, selected: boolean) => unknown
}

export type ViewType = 'stacked' | 'desktop'
