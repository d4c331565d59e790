import { afterEach, describe, expect, it, vi } from 'vitest'
import { settle } from '@/test-support/fakeHost'
import { linkQueueFollower, linkQueueOwner, type ActionOutcome, type QueueAction } from './queueLink'

const links: { close(): void }[] = []
afterEach(() => {
  for (const link of links.splice(0)) link.close()
})

function owner(apply: (action: QueueAction, from: string) => ActionOutcome) {
  const link = linkQueueOwner(() => [], apply)
  links.push(link)
  return link
}

function follower(onNotQueued = vi.fn()) {
  const link = linkQueueFollower(vi.fn(), vi.fn(), onNotQueued)
  links.push(link)
  return link
}

describe('actions of a second window', () => {
  it('are carried out once by a first window that announced itself just before one was sent', async () => {
    const second = follower()
    await settle()
    const apply = vi.fn((): ActionOutcome => ({ queued: [], refused: [] }))
    // The new first window's announcement crosses the action on the channel:
    // the second window sends the action again on hearing it.
    owner(apply)
    second.act({ op: 'retry', row: 'p-1' })
    await settle()
    expect(apply).toHaveBeenCalledTimes(1)
  })

  it('bring back what the first window could not queue, once', async () => {
    const told = vi.fn()
    const second = follower(told)
    const night = { packId: 'p', packTitle: 'Ночь', title: 'Удар' }
    // A row of the list, of which the message carries the names only.
    const row = { ...night, id: 'p-s', sampleId: 's', status: 'queued' }
    owner(() => ({ queued: [], refused: [row] }))
    await settle()
    second.act({ op: 'enqueue', entries: [] })
    await settle()
    expect(told.mock.calls).toEqual([[[night]]])
  })
})
