import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { Pinia } from 'pinia'
import { useSampleStore } from '@/catalogue/sampleStore'
import { settle, waitFor } from '@/test-support/fakeHost'
import { fakeDownloadWorld, fakeLink, type FakeLinkAnswer as LinkAnswer } from '@/test-support/fakeDownloadWorld'
import { entry, statuses, stored, useAppWindows, useFreshDownloadWorld } from '@/test-support/downloadQueueFixture'
import { NEXT_DIALOG_DELAY_MS } from './dialogTurns'
import { LINK_FAILED, useDownloadStore } from './downloadStore'

vi.mock('@/core/bridge', async () => (await import('@/test-support/fakeDownloadWorld')).fakeBridgeModule)
vi.mock('@/core/api/client', async () => (await import('@/test-support/fakeDownloadWorld')).fakeApiClientModule)
/** A stored list with no room for more, when `full`. */
const storedList = vi.hoisted(() => ({ full: false }))
vi.mock('./queue', async (original) => {
  const queue = await original<typeof import('./queue')>()
  return { ...queue, fitsStoredList: (...args: Parameters<typeof queue.fitsStoredList>) => !storedList.full && queue.fitsStoredList(...args) }
})

const env = fakeDownloadWorld
useFreshDownloadWorld()
beforeEach(() => {
  storedList.full = false
})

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
    expect(shown).toHaveBeenCalledTimes(1)
    expect(samples.downloadGateError?.code).toBe('subscription_required')
    samples.clearDownloadGateError()
    await waitFor(() => expect(samples.downloadGateError?.code).toBe('telegram_not_linked'))
    expect(shown).toHaveBeenCalledTimes(2)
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

describe('"Скачать снова" of a refused pack: every row of it in error for that refusal, whichever window and page', () => {
  const { openWindow, twoWindows } = useAppWindows()
  const refusal = { code: 'subscription_required', message: 'Подпишитесь', channel_link: 'https://t.me/c' }
  let subscribed = false
  /** Link requests per sample. */
  const asked = new Map<string, number>()
  beforeEach(() => {
    subscribed = false
    asked.clear()
    env.link = (sampleId) => {
      asked.set(sampleId, (asked.get(sampleId) ?? 0) + 1)
      return !subscribed && sampleId.startsWith('gated') ? { status: 403, error: { detail: refusal } } : fakeLink(sampleId)
    }
  })
  const gatedPack = (size: number) => Array.from({ length: size }, (_, i) => entry(`gated${i + 1}`, 'pg'))
  const allDone = (size: number) => gatedPack(size).map((e) => `${e.sampleId}:done`).sort()
  /** The dialogs a window opens (its gate dialog shown), by refusal code. */
  const dialogs = (app: Pinia) => vi.spyOn(useSampleStore(app), 'showDownloadGate')
  /** Time for a dialog that waits to open, were one waiting. */
  const nextDialogTime = () => new Promise((resolve) => setTimeout(resolve, NEXT_DIALOG_DELAY_MS + 100))

  it('a second window\'s press retries the whole pack after the first window\'s page has loaded again', async () => {
    const { first, second, firstApp, secondApp } = twoWindows()
    const opened = dialogs(secondApp)
    second.enqueueMany(gatedPack(6))
    await waitFor(() => expect(useSampleStore(secondApp).downloadGateError).toMatchObject(refusal))
    await waitFor(() => expect(first.statusCounts.error).toBe(6))
    // The first window's page loads again (F5, or its page process came back) from what it stored last.
    await waitFor(() => expect(stored().filter((item) => item.status === 'error')).toHaveLength(6))
    useDownloadStore(firstApp).$dispose()
    const { store: again } = openWindow()

    subscribed = true
    await useSampleStore(secondApp).retryDownloadAfterGate()
    await waitFor(() => expect(statuses(again).sort()).toEqual(allDone(6)))
    await nextDialogTime()
    expect(opened).toHaveBeenCalledTimes(1)
    expect(useSampleStore(secondApp).downloadGateError).toBeNull()
  })

  it('a second window files a refusal under its pack: a sample and then its whole pack, both refused, ask once and one press retries all', async () => {
    const { first, second, secondApp } = twoWindows()
    const opened = dialogs(secondApp)
    const seven = gatedPack(7)
    second.enqueue(seven[0])
    // Refused before the list with the row in it reaches the second window.
    await waitFor(() => expect(useSampleStore(secondApp).downloadGateError).toMatchObject(refusal))
    // The whole pack: the sample again among the rest, its first row kept as history.
    second.enqueueMany(seven)
    await waitFor(() => expect(first.statusCounts.error).toBe(8))
    await settle()

    subscribed = true
    await useSampleStore(secondApp).retryDownloadAfterGate()
    await waitFor(() => expect(first.statusCounts.done).toBe(7))
    expect(first.getPackDownloadStatus('pg', 7)).toBe('done')
    await nextDialogTime()
    expect(opened).toHaveBeenCalledTimes(1)
    expect(useSampleStore(secondApp).downloadGateError).toBeNull()
  })

  it('a row retried from the other window and refused again is retried by the open dialog\'s press with the rest', async () => {
    const { first, second, firstApp, secondApp } = twoWindows()
    const openedFirst = dialogs(firstApp)
    const openedSecond = dialogs(secondApp)
    first.enqueueMany(gatedPack(6))
    await waitFor(() => expect(useSampleStore(firstApp).downloadGateError).toMatchObject(refusal))
    await waitFor(() => expect(second.queue.filter((item) => item.status === 'error')).toHaveLength(6))
    // From the second window's Downloads page: the first row again, refused again.
    second.retryItem(second.queue.find((item) => item.sampleId === 'gated1')!)
    await waitFor(() => expect(asked.get('gated1')).toBe(2))
    await waitFor(() => expect(first.statusCounts.error).toBe(6))

    subscribed = true
    await useSampleStore(firstApp).retryDownloadAfterGate()
    await waitFor(() => expect(statuses(first).sort()).toEqual(allDone(6)))
    await nextDialogTime()
    expect(openedFirst).toHaveBeenCalledTimes(1)
    expect(openedSecond).not.toHaveBeenCalled()
  })

  describe('with no room left in the stored list', () => {
    beforeEach(() => {
      env.host.holdSaves = true
    })

    it('names every row one press could not queue, and what else is not queued while it is said', async () => {
      const samples = useSampleStore()
      const store = useDownloadStore()
      const seven = gatedPack(7)
      store.enqueueMany(seven.slice(0, 6))
      await waitFor(() => expect(samples.downloadGateError).toMatchObject(refusal))
      // One more sample of the pack, refused while the dialog is open: it joins it.
      store.enqueue(seven[6])
      await waitFor(() => expect(store.statusCounts.error).toBe(7))

      storedList.full = true
      subscribed = true
      await samples.retryDownloadAfterGate()
      expect(store.notQueued).toBe('Сэмплы пака «Pack pg» (7)')
      store.enqueue(entry('other', 'p2'))
      expect(store.notQueued).toBe('Сэмплы разных паков (8)')
      store.notQueued = null
      store.enqueue(entry('other', 'p2'))
      expect(store.notQueued).toBe('«Title other» (пак «Pack p2»)')
    })

    it('takes turns with the gate dialog: what was not queued waits for it, and a refusal waits for what was not queued', async () => {
      const samples = useSampleStore()
      const store = useDownloadStore()
      store.enqueue(entry('gated1', 'pg'))
      await waitFor(() => expect(samples.downloadGateError).toMatchObject(refusal))
      storedList.full = true
      store.enqueue(entry('a'))
      expect(store.notQueued).toBeNull()
      samples.clearDownloadGateError()
      await waitFor(() => expect(store.notQueued).toBe('«Title a» (пак «Pack p1»)'))

      storedList.full = false
      store.enqueue(entry('gated2', 'pq'))
      await waitFor(() => expect(store.queue[0]).toMatchObject({ sampleId: 'gated2', status: 'error' }))
      await nextDialogTime()
      expect(samples.downloadGateError).toBeNull()
      store.notQueued = null
      await waitFor(() => expect(samples.downloadGateError).toMatchObject(refusal))
    })

    it('says what a retry a press caused could not queue in the window whose press it was', async () => {
      const { first, second, secondApp } = twoWindows()
      let answerLate: ((answer: LinkAnswer) => void) | null = null
      const refusedNow = env.link
      env.link = (sampleId) => (sampleId === 'gated5' && !answerLate ? new Promise((resolve) => (answerLate = resolve)) : refusedNow(sampleId))
      second.enqueueMany(gatedPack(6))
      await waitFor(() => expect(useSampleStore(secondApp).downloadGateError).toMatchObject(refusal))
      await waitFor(() => expect(first.statusCounts.error).toBe(2))
      subscribed = true
      await useSampleStore(secondApp).retryDownloadAfterGate()
      await waitFor(() => expect(first.statusCounts.error).toBe(0))

      // The list fills up meanwhile; then the answer asked for before the
      // press comes: a refusal, retried as its row ends, with no room for it.
      storedList.full = true
      answerLate!({ status: 403, error: { detail: refusal } })
      await waitFor(() => expect(second.notQueued).toBe('«Title gated5» (пак «Pack pg»)'))
      expect(first.notQueued).toBeNull()
    })
  })
})
