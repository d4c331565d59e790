import { describe, expect, it, vi } from 'vitest'
import { useSampleStore } from '@/catalogue/sampleStore'
import { settle, waitFor } from '@/test-support/fakeHost'
import { fakeDownloadWorld } from '@/test-support/fakeDownloadWorld'
import { FOLDER, entry, stored, statuses, useAppWindows, useFreshDownloadWorld } from '@/test-support/downloadQueueFixture'
import { useDownloadStore } from './downloadStore'
import { DOWNLOAD_FOLDER_KEY, QUEUE_PERSIST_KEY } from './queue'

vi.mock('@/core/bridge', async () => (await import('@/test-support/fakeDownloadWorld')).fakeBridgeModule)
vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeDownloadWorld')).fakeApiClientModule)

const env = fakeDownloadWorld
useFreshDownloadWorld()

describe('one queue for every window of the app', () => {
  const { openWindow, twoWindows } = useAppWindows()

  it('runs what a second window queues in the first, and both show the one list and its changes', async () => {
    const done = { ...entry('old'), status: 'done', progress: 100, addedAt: 3, savedPath: `${FOLDER}/Pack p1/old.wav` }
    localStorage.setItem(QUEUE_PERSIST_KEY, JSON.stringify([done]))
    const { first, second } = twoWindows()
    expect(statuses(second)).toEqual(['old:done'])

    second.enqueueMany([entry('a'), entry('b')])
    first.enqueue(entry('c'))
    await waitFor(() => expect(first.activeCount).toBe(0))
    await waitFor(() => expect(statuses(second)).toEqual(statuses(first)))
    expect(statuses(first).sort()).toEqual(['a:done', 'b:done', 'c:done', 'old:done'])
    // One runner: every sample fetched once.
    expect(env.host.called('download_file').map((call) => call.args.filename).sort()).toEqual(['a.wav', 'b.wav', 'c.wav'])

    // The second window's actions act on the one list, and hold.
    const removed = second.queue[1].sampleId
    second.removeItem(second.queue[1])
    await waitFor(() => expect(first.queue.map((item) => item.sampleId)).not.toContain(removed))
    expect(first.queue).toHaveLength(3)
    second.clearAll()
    await waitFor(() => expect(first.queue).toEqual([]))
    await waitFor(() => expect(second.queue).toEqual([]))
    await waitFor(() => expect(stored()).toEqual([]))
  })

  it('names files over the one list: alike titles queued in two windows never share a file', async () => {
    const { first, second } = twoWindows()
    const alike = (n: string) => entry(n, 'p1', { title: 'Удар', filename: 'Удар.wav' })
    second.enqueueMany([alike('1'), alike('2')])
    first.enqueueMany([alike('3'), alike('4')])
    await waitFor(() => expect(first.queue.map((item) => item.status)).toEqual(['done', 'done', 'done', 'done']))
    const paths = first.queue.map((item) => item.savedPath)
    expect(new Set(paths).size).toBe(4)
  })

  it('asks a second window for the folder when none is chosen, and the first window uses it', async () => {
    localStorage.removeItem(DOWNLOAD_FOLDER_KEY)
    const { first, second } = twoWindows()
    env.host.pickerAnswer = '/home/user/Picked'
    second.enqueue(entry('a'))
    await waitFor(() => expect(first.queue[0]?.status).toBe('done'))
    expect(env.host.called('pickFolder')).toHaveLength(1)
    expect(first.queue[0].savedPath).toBe('/home/user/Picked/Pack p1/a.wav')
    expect(first.downloadFolder).toBe('/home/user/Picked')
  })

  it('explains a refusal in the window that queued the row, and its "Скачать снова" retries that row', async () => {
    const refusal = { code: 'subscription_required', message: 'Подпишитесь' }
    let refused = true
    env.link = (sampleId) => (refused ? { status: 403, error: { detail: refusal } } : { data: { download_url: `https://cdn.test/${sampleId}` } })
    const { first, second, firstApp, secondApp } = twoWindows()
    second.enqueue(entry('a'))
    await waitFor(() => expect(useSampleStore(secondApp).downloadGateError).toMatchObject(refusal))
    expect(useSampleStore(firstApp).downloadGateError).toBeNull()
    expect(first.queue[0].status).toBe('error')

    refused = false
    await useSampleStore(secondApp).retryDownloadAfterGate()
    await waitFor(() => expect(first.queue[0].status).toBe('done'))
    expect(first.queue).toHaveLength(1)
  })

  it('hands an action the first window never took to the first window that comes after it', async () => {
    const { first, second, firstApp } = twoWindows()
    await settle()
    // A fresh load of the first window: its page is gone for a moment.
    useDownloadStore(firstApp).$dispose()
    second.enqueue(entry('a'))
    await settle()
    expect(env.host.called('download_file')).toEqual([])

    const { store: next } = openWindow()
    await waitFor(() => expect(next.queue[0]?.status).toBe('done'))
    await waitFor(() => expect(statuses(second)).toEqual(['a:done']))
    expect(env.host.called('download_file')).toHaveLength(1)
    expect(first).not.toBe(next)
  })
})
