import { beforeEach, describe, expect, it, vi } from 'vitest'
import { useSampleStore } from '@/catalogue/sampleStore'
import { settle, waitFor } from '@/test-support/fakeHost'
import { fakeDownloadWorld, type FakeLinkAnswer as LinkAnswer } from '@/test-support/fakeDownloadWorld'
import { entry, statuses, useAppWindows, useFreshDownloadWorld } from '@/test-support/downloadQueueFixture'
import { LINK_FAILED, useDownloadStore } from './downloadStore'

vi.mock('@/core/bridge', async () => (await import('@/test-support/fakeDownloadWorld')).fakeBridgeModule)
vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeDownloadWorld')).fakeApiClientModule)

const env = fakeDownloadWorld
useFreshDownloadWorld()

describe('refused links', () => {
  const GATED = 'gated'
  const refusal = { code: 'subscription_required', message: 'Подпишитесь', channel_link: 'https://t.me/c' }

  beforeEach(() => {
    env.link = (sampleId) =>
      sampleId.startsWith(GATED) ? { status: 403, error: { detail: refusal } } : { data: { download_url: `https://cdn.test/${sampleId}` } }
  })

  function explained() {
    const samples = useSampleStore()
    const shown = vi.spyOn(samples, 'showDownloadGate')
    return { samples, shown }
  }

  it('explains a whole pack refused sample by sample once; every item fails with the refusal\'s reason', async () => {
    const { samples, shown } = explained()
    const store = useDownloadStore()
    store.enqueueMany(['1', '2', '3', '4', '5'].map((n) => entry(`${GATED}${n}`, 'pg')))
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(store.queue.map((item) => `${item.status}:${item.error}`)).toEqual(Array(5).fill('error:Подпишитесь'))
    expect(shown).toHaveBeenCalledTimes(1)
    expect(samples.downloadGateError).toMatchObject(refusal)
    expect(env.host.called('download_file')).toEqual([])
  })

  it('sends "Скачать снова" through the queue, and explains the retried item again', async () => {
    const { samples, shown } = explained()
    const store = useDownloadStore()
    store.enqueue(entry(`${GATED}1`, 'pg'))
    await waitFor(() => expect(store.queue[0].status).toBe('error'))
    expect(shown).toHaveBeenCalledTimes(1)

    // Subscribed meanwhile: the retry goes through.
    env.link = (sampleId) => ({ data: { download_url: `https://cdn.test/${sampleId}` } })
    await samples.retryDownloadAfterGate()
    expect(samples.downloadGateError).toBeNull()
    await waitFor(() => expect(store.queue[0].status).toBe('done'))
    expect(store.queue).toHaveLength(1)

    // Refused again on a later retry from the Downloads page: said again.
    env.link = () => ({ status: 403, error: { detail: refusal } })
    store.enqueue(entry(`${GATED}2`, 'pg'))
    await waitFor(() => expect(store.queue[0].status).toBe('error'))
    expect(shown).toHaveBeenCalledTimes(2)
    samples.clearDownloadGateError()
    store.retryItem(store.queue[0])
    await waitFor(() => expect(store.queue[0].status).toBe('error'))
    expect(shown).toHaveBeenCalledTimes(3)
  })

  it('keeps one explanation open: a refusal of another pack meanwhile waits for it to close', async () => {
    const { samples, shown } = explained()
    const store = useDownloadStore()
    store.enqueue(entry(`${GATED}1`, 'pa'))
    await waitFor(() => expect(store.activeCount).toBe(0))
    env.link = () => ({ status: 403, error: { detail: { code: 'telegram_not_linked' } } })
    store.enqueue(entry(`${GATED}2`, 'pb'))
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(shown).toHaveBeenCalledTimes(2)
    expect(samples.downloadGateError?.code).toBe('subscription_required')
    samples.clearDownloadGateError()
    await waitFor(() => expect(samples.downloadGateError?.code).toBe('telegram_not_linked'))
    samples.clearDownloadGateError()
    await new Promise((resolve) => setTimeout(resolve, 400))
    expect(samples.downloadGateError).toBeNull()
  })

  it('explains an item that failed some other way, was retried and then refused', async () => {
    const { samples } = explained()
    const store = useDownloadStore()
    env.link = (sampleId) => (sampleId === 'n1' ? { status: 500, error: { detail: 'down' } } : { status: 403, error: { detail: refusal } })
    store.enqueueMany([entry('n1', 'pg'), entry('n2', 'pg')])
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(store.queue.map((item) => item.error).sort()).toEqual([LINK_FAILED, 'Подпишитесь'])
    samples.clearDownloadGateError()

    env.link = () => ({ status: 403, error: { detail: refusal } })
    store.retryItem(store.queue.find((item) => item.sampleId === 'n1')!)
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(samples.downloadGateError).toMatchObject(refusal)
  })

  it.each([
    ['a failure that is not a refusal', { status: 500, error: { detail: 'down' } }],
    ['an answer without a link', { data: {} }],
  ])('says nothing for %s', async (_name, answer) => {
    env.link = () => answer
    const { shown } = explained()
    const store = useDownloadStore()
    store.enqueue(entry('a'))
    await waitFor(() => expect(store.queue[0].status).toBe('error'))
    expect(shown).not.toHaveBeenCalled()
  })
})

describe('a refused pack retried from its explanation', () => {
  const { twoWindows } = useAppWindows()
  const GATED = 'gated'
  const refusal = { code: 'subscription_required', message: 'Подпишитесь', channel_link: 'https://t.me/c' }
  let subscribed = false
  beforeEach(() => {
    subscribed = false
    env.link = (sampleId) =>
      !subscribed && sampleId.startsWith(GATED)
        ? { status: 403, error: { detail: refusal } }
        : { data: { download_url: `https://cdn.test/${sampleId}` } }
  })
  const six = () => ['1', '2', '3', '4', '5', '6'].map((n) => entry(`${GATED}${n}`, 'pg'))

  it('"Скачать снова" retries every row of the pack that the refusal stopped, and no other', async () => {
    const samples = useSampleStore()
    const store = useDownloadStore()
    store.enqueue(entry('other', 'pg'))
    env.host.failing.set('download_file', 'disk full')
    await waitFor(() => expect(store.queue[0].status).toBe('error'))
    env.host.failing.clear()
    store.enqueueMany(six())
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(samples.downloadGateError).toMatchObject(refusal)

    subscribed = true
    await samples.retryDownloadAfterGate()
    await waitFor(() => expect(store.activeCount).toBe(0))
    expect(statuses(store).sort()).toEqual([...six().map((e) => `${e.sampleId}:done`), 'other:error'].sort())
    expect(store.getPackDownloadStatus('pg', 6)).toBe('done')
  })

  it('retries along a row whose refusal came after "Скачать снова" was pressed', async () => {
    const samples = useSampleStore()
    const store = useDownloadStore()
    let answerLate: ((answer: LinkAnswer) => void) | null = null
    const refusedNow = env.link
    env.link = (sampleId) =>
      sampleId === `${GATED}5` && !answerLate ? new Promise((resolve) => (answerLate = resolve)) : refusedNow(sampleId)
    store.enqueueMany(six())
    await waitFor(() => expect(samples.downloadGateError).toMatchObject(refusal))
    subscribed = true
    await samples.retryDownloadAfterGate()
    // The late answer is the refusal of before the subscription.
    answerLate!({ status: 403, error: { detail: refusal } })
    await waitFor(() => expect(statuses(store).sort()).toEqual(six().map((e) => `${e.sampleId}:done`).sort()))
    expect(samples.downloadGateError).toBeNull()
  })

  it('does the same from a second window, and shows a refusal that came while another was open once it closes', async () => {
    const { first, second, firstApp, secondApp } = twoWindows()
    const samples = useSampleStore(secondApp)
    second.enqueueMany(six())
    await waitFor(() => expect(samples.downloadGateError).toMatchObject(refusal))
    await waitFor(() => expect(first.activeCount).toBe(0))
    // Another pack refused meanwhile: it waits for the open explanation.
    env.link = (sampleId) =>
      sampleId === 'late' ? { status: 403, error: { detail: { code: 'telegram_not_linked' } } } : { data: { download_url: `https://cdn.test/${sampleId}` } }
    second.enqueue(entry('late', 'pl'))
    await waitFor(() => expect(first.queue[0]).toMatchObject({ sampleId: 'late', status: 'error' }))
    await settle()
    expect(samples.downloadGateError).toMatchObject(refusal)

    await samples.retryDownloadAfterGate()
    await waitFor(() => expect(first.queue.filter((item) => item.status === 'done')).toHaveLength(6))
    await waitFor(() => expect(samples.downloadGateError?.code).toBe('telegram_not_linked'))
    expect(useSampleStore(firstApp).downloadGateError).toBeNull()
  })
})
