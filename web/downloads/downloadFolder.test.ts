import { describe, expect, it, vi } from 'vitest'
import { settle, waitFor } from '@/test-support/fakeHost'
import { fakeDownloadWorld } from '@/test-support/fakeDownloadWorld'
import { FOLDER, entry, useFreshDownloadWorld } from '@/test-support/downloadQueueFixture'
import { NO_FOLDER, useDownloadStore } from './downloadStore'
import { DOWNLOAD_FOLDER_KEY } from './queue'

vi.mock('@/core/bridge', async () => (await import('@/test-support/fakeDownloadWorld')).fakeBridgeModule)
vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeDownloadWorld')).fakeApiClientModule)

const env = fakeDownloadWorld
useFreshDownloadWorld()

describe('download folder', () => {
  it('asks once for parallel items and fails each waiting item once when cancelled', async () => {
    localStorage.removeItem(DOWNLOAD_FOLDER_KEY)
    env.host.holdPicker = true
    const store = useDownloadStore()
    store.enqueueMany([entry('a'), entry('b'), entry('c')])
    await waitFor(() => expect(env.host.called('pickFolder')).toHaveLength(1))
    await settle()
    expect(env.host.called('pickFolder')).toHaveLength(1)
    env.host.answerPicker(null)
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(store.queue.map((item) => item.error)).toEqual([NO_FOLDER, NO_FOLDER, NO_FOLDER])
    expect(env.host.called('pickFolder')).toHaveLength(1)
    expect(store.downloadFolder).toBeNull()
  })

  it('stores a chosen folder that every waiting item then uses', async () => {
    localStorage.removeItem(DOWNLOAD_FOLDER_KEY)
    env.host.holdPicker = true
    const store = useDownloadStore()
    store.enqueueMany([entry('a'), entry('b')])
    await waitFor(() => expect(env.host.called('pickFolder')).toHaveLength(1))
    env.host.answerPicker(['/picked', '/second'])
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(env.host.called('download_file').map((call) => call.args.destFolder)).toEqual(['/picked/Pack p1', '/picked/Pack p1'])
    expect(localStorage.getItem(DOWNLOAD_FOLDER_KEY)).toBe('/picked')
    expect(env.host.called('pickFolder')).toHaveLength(1)
  })

  it.each([
    ['a chosen folder replaces the stored one', '/new', '/new'],
    ['a cancelled picker keeps the stored one', null, FOLDER],
  ])('%s', async (_name, answer, expected) => {
    env.host.pickerAnswer = answer
    const store = useDownloadStore()
    expect(await store.pickDownloadFolder()).toBe(answer)
    expect(store.downloadFolder).toBe(expected)
    expect(localStorage.getItem(DOWNLOAD_FOLDER_KEY)).toBe(expected)
  })

  it('forgets the folder key when the folder is set to none', () => {
    const store = useDownloadStore()
    store.downloadFolder = null
    expect(localStorage.getItem(DOWNLOAD_FOLDER_KEY)).toBeNull()
  })

  it('asks nothing outside the desktop shell', async () => {
    env.desktop = false
    const store = useDownloadStore()
    expect(await store.pickDownloadFolder()).toBeNull()
    expect(await store.ensureDownloadFolder()).toBeNull()
    expect(env.host.calls).toEqual([])
  })
})
