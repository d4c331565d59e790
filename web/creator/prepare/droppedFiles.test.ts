import { describe, expect, it } from 'vitest'
import { collectDroppedFiles } from './droppedFiles'

// Fake file-system entries as a drop hands them over. A folder's reader
// gives its children in batches of `batch`, then an empty batch.
type FakeNode = { name: string; children?: FakeNode[]; broken?: boolean; batch?: number; delay?: number }

const later = (ms = 0) => new Promise((r) => setTimeout(r, ms))

function fakeEntry(node: FakeNode, parent = ''): FileSystemEntry {
  const fullPath = `${parent}/${node.name}`
  if (!node.children) {
    return {
      isFile: true,
      isDirectory: false,
      name: node.name,
      fullPath,
      file(ok: (f: File) => void, fail: (e: Error) => void) {
        later(node.delay).then(() => (node.broken ? fail(new Error('unreadable')) : ok(new File(['RIFF'], node.name))))
      },
    } as unknown as FileSystemEntry
  }
  const children = node.children
  return {
    isFile: false,
    isDirectory: true,
    name: node.name,
    fullPath,
    createReader() {
      let next = 0
      return {
        readEntries(ok: (e: FileSystemEntry[]) => void, fail: (e: Error) => void) {
          later(node.delay).then(() => {
            if (node.broken && next > 0) return fail(new Error('reader failed'))
            const size = node.batch ?? 100
            const batch = children.slice(next, next + size).map((c) => fakeEntry(c, fullPath))
            next += size
            ok(batch)
          })
        },
      }
    },
  } as unknown as FileSystemEntry
}

const item = (node: FakeNode | null): DataTransferItem =>
  ({ kind: node ? 'file' : 'string', webkitGetAsEntry: () => (node ? fakeEntry(node) : null) }) as DataTransferItem

const paths = (files: File[]) => files.map((f) => f.webkitRelativePath || f.name).sort()

describe('collectDroppedFiles', () => {
  it('reads a folder batch after batch until an empty one', async () => {
    const many = Array.from({ length: 250 }, (_, i) => ({ name: `s${i}.wav` }))
    const files = await collectDroppedFiles([item({ name: 'Big', children: many, batch: 100 })])
    expect(files).toHaveLength(250)
    expect(new Set(files.map((f) => f.name)).size).toBe(250)
  })

  it('walks nested folders and loose files, keeping each path below the drop', async () => {
    const files = await collectDroppedFiles([
      item({ name: 'Pack', children: [{ name: 'a.wav' }, { name: 'Sub', children: [{ name: 'b.mp3' }, { name: 'Deep', children: [{ name: 'c.flac' }] }] }] }),
      item({ name: 'loose.wav' }),
      item(null),
    ])
    expect(paths(files)).toEqual(['Pack/Sub/Deep/c.flac', 'Pack/Sub/b.mp3', 'Pack/a.wav', 'loose.wav'])
  })

  it('skips what cannot be read and still finishes', async () => {
    const files = await collectDroppedFiles([
      item({ name: 'Half', broken: true, batch: 1, children: [{ name: 'first.wav' }, { name: 'second.wav' }] }),
      item({ name: 'Mixed', children: [{ name: 'bad.wav', broken: true }, { name: 'good.wav' }] }),
      item({ name: 'gone.wav', broken: true }),
    ])
    expect(paths(files)).toEqual(['Half/first.wav', 'Mixed/good.wav'])
  })

  it('collects files in the order they arrive, every walk at once', async () => {
    const files = await collectDroppedFiles([
      item({ name: 'slow.wav', delay: 30 }),
      item({ name: 'Folder', children: [{ name: 'quick.wav' }] }),
    ])
    expect(files.map((f) => f.name)).toEqual(['quick.wav', 'slow.wav'])
  })
})
