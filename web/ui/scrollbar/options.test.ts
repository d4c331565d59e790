import { describe, expect, it } from 'vitest'
import { leavesContentSize, SIZED_FRAME_ATTRIBUTE } from './options'

describe('changes the page scrollbars skip', () => {
  document.body.innerHTML = `<main><p id="outside"></p><div id="frame" ${SIZED_FRAME_ATTRIBUTE}><div id="row">text</div></div></main>`
  const byId = (id: string) => document.getElementById(id)!
  const detached = document.createElement('div')
  const change = (target: Node, type: MutationRecordType) => ({ target, type }) as MutationRecord

  it.each([
    ['rows added to a sized frame', change(byId('frame'), 'childList'), true],
    ['a row changing inside it', change(byId('row'), 'attributes'), true],
    ['text inside it', change(byId('row').firstChild!, 'characterData'), true],
    ['a node already taken out', change(detached, 'childList'), true],
    ["the frame's own height", change(byId('frame'), 'attributes'), false],
    ['content outside any frame', change(byId('outside'), 'childList'), false],
  ])('%s: skipped %s', (_, mutation, skipped) => {
    expect(leavesContentSize(mutation)).toBe(skipped)
  })
})
