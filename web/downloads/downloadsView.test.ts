import { describe, expect, it } from 'vitest'
import { reactive } from 'vue'
import { countStatuses } from './queue'
import type { DownloadQueueItem, DownloadStatus } from './types'
import { assignSlots, formatAddedAt, groupByPack, listRows, tabCounts, type DownloadsTab } from './downloadsView'

function item(sampleId: string, packId: string, status: DownloadStatus, packTitle = `Pack ${packId}`): DownloadQueueItem {
  return { id: `${packId}-${sampleId}`, sampleId, packId, packTitle, title: sampleId, filename: `${sampleId}.wav`, status, progress: 0, addedAt: 0 }
}

const queue = [
  item('a', 'p1', 'queued', 'New title'),
  item('b', 'p2', 'done'),
  item('c', 'p1', 'error', 'Old title'),
  item('d', 'p2', 'downloading'),
  item('e', 'p1', 'done', 'Old title'),
]

describe('Downloads page view', () => {
  it('counts every tab over the whole queue', () => {
    expect(tabCounts(countStatuses(queue))).toEqual({ all: 5, active: 2, done: 2, error: 1 })
    expect(tabCounts(countStatuses([]))).toEqual({ all: 0, active: 0, done: 0, error: 0 })
  })

  it.each<[DownloadsTab, string[]]>([
    ['all', ['New title: a c e', 'Pack p2: b d']],
    ['active', ['New title: a', 'Pack p2: d']],
    ['done', ['Pack p2: b', 'Old title: e']],
    ['error', ['Old title: c']],
  ])('groups the %s tab by pack, in the order of the newest visible item', (tab, expected) => {
    const shown = groupByPack(queue, tab).map((group) => `${group.title}: ${group.items.map((i) => i.sampleId).join(' ')}`)
    expect(shown).toEqual(expected)
  })

  it('gives every row its own key, also for items sharing an id', () => {
    const twice = reactive([item('a', 'p1', 'queued'), item('a', 'p1', 'done'), item('a', 'p1', 'error')])
    const rows = listRows(groupByPack(twice, 'all'))
    expect(rows.map((row) => row.kind)).toEqual(['header', 'item', 'item', 'item'])
    expect(new Set(rows.map((row) => row.key)).size).toBe(4)
    // Stable across recomputations, through the reactive proxy or not.
    expect(listRows(groupByPack(twice, 'done'))[1].key).toBe(rows[2].key)
  })

  it.each<[string, Record<string, number>, string[], number, Record<string, number>, number]>([
    ['a list appearing: new slots, as many as allowed, in the order wanted', {}, ['c', 'a', 'b'], 2, { c: 0, a: 1 }, 2],
    ['scrolled: rows still shown keep their slots, rows coming in take the freed ones', { a: 0, b: 1, c: 2 }, ['b', 'c', 'd'], 0, { b: 1, c: 2, d: 0 }, 0],
    ['scrolled far: every slot shows another row, none is made', { a: 0, b: 1 }, ['x', 'y'], 0, { x: 0, y: 1 }, 0],
    ['more rows than slots: new slots after the highest', { a: 0, b: 3 }, ['a', 'b', 'c', 'd'], 5, { a: 0, b: 3, c: 4, d: 5 }, 2],
    ['fewer rows: the slots left over are let go', { a: 0, b: 1, c: 2 }, ['c'], 5, { c: 2 }, 0],
  ])('slots: %s', (_name, before, keys, newSlots, after, made) => {
    const result = assignSlots(new Map(Object.entries(before)), keys, newSlots)
    expect(Object.fromEntries(result.slots)).toEqual(after)
    expect(result.made).toBe(made)
  })

  it('formats the time of enqueuing as day, month, hours and minutes', () => {
    expect(formatAddedAt(new Date(2024, 2, 5, 9, 7).getTime())).toBe('05.03, 09:07')
  })
})
