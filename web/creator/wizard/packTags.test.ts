import { describe, expect, it } from 'vitest'
import { ref, shallowRef } from 'vue'
import type { TagRecord } from '@/core/api/types'
import { usePackTagEdits } from './packTags'
import type { Reply } from './request'

const tag = (id: number): TagRecord => ({ id, name: `t${id}`, category: 'genre' })
const accepted: Reply<unknown> = { ok: true, status: 200, detail: null, networkError: null }

/** Tag edits over calls the test answers; each call records the pack it was sent for. */
function editsOverHeldCalls() {
  const shownPack = ref<string | null>('A')
  const chips = shallowRef<TagRecord[]>([tag(1)])
  const sent: Array<{ kind: string; packId: string; tagId: number; answer: (r: Reply<unknown>) => void }> = []
  const held = (kind: string) => (packId: string, tagId: number) =>
    new Promise<Reply<unknown>>((answer) => sent.push({ kind, packId, tagId, answer }))
  const edits = usePackTagEdits(chips, () => shownPack.value, { add: held('add'), remove: held('remove') })
  return { shownPack, chips, sent, edits }
}

describe('pack tag edits and the pack they were sent for', () => {
  it.each([
    // The page turned to pack B, whose chips were loaded meanwhile: an answer for A changes none of them.
    { change: 'add', then: 'B', chips: [5], spinner: null },
    { change: 'remove', then: 'B', chips: [5], spinner: null },
    // The dialog closed: nothing to change.
    { change: 'add', then: null, chips: [5], spinner: null },
    { change: 'remove', then: null, chips: [5], spinner: null },
    // Still on pack A: the answer applies.
    { change: 'add', then: 'A', chips: [5, 2], spinner: 2 },
    { change: 'remove', then: 'A', chips: [], spinner: 5 },
  ] as const)('$change answered after the page shows $then leaves chips $chips', async ({ change, then, chips, spinner }) => {
    const t = editsOverHeldCalls()
    const pending = change === 'add' ? t.edits.addTag(tag(2)) : t.edits.removeTag(tag(5))
    expect(t.sent.map((c) => [c.kind, c.packId])).toEqual([[change, 'A']])

    t.shownPack.value = then
    t.chips.value = [tag(5)]
    const busy = change === 'add' ? t.edits.addingTagId : t.edits.removingTagId
    // A spinner is shown only on the pack the request was sent for.
    expect(busy.value).toBe(spinner)

    t.sent[0].answer(accepted)
    await pending
    expect(t.chips.value.map((c) => c.id)).toEqual(chips)
    expect(busy.value).toBeNull()
  })

  it('an addition under way for pack A does not hold back one on pack B', async () => {
    const t = editsOverHeldCalls()
    void t.edits.addTag(tag(2))
    t.shownPack.value = 'B'
    void t.edits.addTag(tag(3))
    expect(t.sent.map((c) => [c.packId, c.tagId])).toEqual([
      ['A', 2],
      ['B', 3],
    ])
  })
})
