import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it } from 'vitest'
import { effectScope, nextTick, shallowRef } from 'vue'
import type { SampleRecord } from '@/core/api/types'
import { sampleRecord } from '../fixtures'
import { useDockPlayerStore } from './dockPlayerStore'
import { useSampleHandles } from './sampleHandles'

beforeEach(() => setActivePinia(createPinia()))

/** A list owning handles, as a sample list does while it is shown. */
function ownedList(ids: string[]) {
  const list = shallowRef<SampleRecord[]>(ids.map((id) => sampleRecord(id)))
  const scope = effectScope()
  const handles = scope.run(() => useSampleHandles(() => list.value))!
  return { list, handles, stop: () => scope.stop() }
}

const registered = (ids: string[]) => {
  const dock = useDockPlayerStore()
  return ids.filter((id) => {
    dock.currentSample = sampleRecord(id)
    return dock.getCurrentPlayer() !== null
  })
}

describe('sample handles of a list', () => {
  it('follow the list: kept for every sample, added with a page, dropped with their sample and with the list', async () => {
    const owner = ownedList(['a', 'b'])
    expect(registered(['a', 'b', 'c'])).toEqual(['a', 'b'])
    const kept = owner.handles.handle('a')
    owner.list.value = [...owner.list.value, sampleRecord('c')]
    await nextTick()
    expect(registered(['a', 'b', 'c'])).toEqual(['a', 'b', 'c'])
    expect(owner.handles.handle('a')).toBe(kept)
    owner.list.value = [sampleRecord('c')]
    await nextTick()
    expect(registered(['a', 'b', 'c'])).toEqual(['c'])
    owner.stop()
    expect(registered(['a', 'b', 'c'])).toEqual([])
  })

  it('a list going away leaves the handle another list registered for the same sample', () => {
    const older = ownedList(['a'])
    const newer = ownedList(['a'])
    older.stop()
    const dock = useDockPlayerStore()
    dock.currentSample = sampleRecord('a')
    expect(dock.getCurrentPlayer()).toBe(newer.handles.handle('a'))
  })
})
