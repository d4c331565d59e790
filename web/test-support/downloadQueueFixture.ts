// What the download store's unit tests share: a fresh world for each test
// (empty storage, a new desktop host, a chosen folder), queue entries, the
// stored list, a page that goes away and the next one, and two windows of
// the app as two stores on one storage. The test file mocks the bridge and
// the API client with the modules of fakeDownloadWorld.
import { afterEach, beforeEach, vi } from 'vitest'
import { createPinia, getActivePinia, setActivePinia, type Pinia } from 'pinia'
import { useDownloadStore } from '@/downloads/downloadStore'
import { DOWNLOAD_FOLDER_KEY, QUEUE_PERSIST_KEY } from '@/downloads/queue'
import type { DownloadEntry, DownloadQueueItem } from '@/downloads/types'
import { FakeHost } from './fakeHost'
import { fakeDownloadWorld, fakeLink } from './fakeDownloadWorld'

export const FOLDER = '/home/user/Samples'

export function entry(sampleId: string, packId = 'p1', extra: Partial<DownloadEntry> = {}): DownloadEntry {
  return { id: `${packId}-${sampleId}`, sampleId, packId, packTitle: `Pack ${packId}`, title: `Title ${sampleId}`, filename: `${sampleId}.wav`, ...extra }
}

export function stored(): DownloadQueueItem[] {
  return JSON.parse(localStorage.getItem(QUEUE_PERSIST_KEY) ?? 'null')
}

/** The page goes away: what waits is written, and the store is gone. */
export function leave() {
  window.dispatchEvent(new Event('pagehide'))
  useDownloadStore().$dispose()
}

/** A fresh run of the interface over the same storage. */
export function restart() {
  leave()
  setActivePinia(createPinia())
  return useDownloadStore()
}

export function statuses(store: ReturnType<typeof useDownloadStore>) {
  return store.queue.map((item) => `${item.sampleId}:${item.status}`)
}

/** Each test in a world of its own: empty storage, a new desktop host, the folder chosen, links answered. */
export function useFreshDownloadWorld(): void {
  beforeEach(() => {
    localStorage.clear()
    fakeDownloadWorld.desktop = true
    fakeDownloadWorld.pageWindow = false
    fakeDownloadWorld.host = new FakeHost()
    fakeDownloadWorld.link = fakeLink
    localStorage.setItem(DOWNLOAD_FOLDER_KEY, FOLDER)
    setActivePinia(createPinia())
  })

  afterEach(() => {
    // No write of this test's store may land in the next test's storage.
    if (getActivePinia()) useDownloadStore().$dispose()
    vi.restoreAllMocks()
  })
}

/**
 * Windows of the app, each a store in an app (pinia) of its own over the
 * one storage; every one opened is closed after the test, or it would take
 * the next test's actions.
 */
export function useAppWindows() {
  const apps: Pinia[] = []
  afterEach(() => {
    fakeDownloadWorld.pageWindow = false
    for (const app of apps.splice(0)) useDownloadStore(app).$dispose()
  })

  /** A window's store: the first window's, or (`second`) a second window's. */
  function openWindow(second = false) {
    const app = createPinia()
    apps.push(app)
    setActivePinia(app)
    fakeDownloadWorld.pageWindow = second
    const store = useDownloadStore()
    fakeDownloadWorld.pageWindow = false
    return { store, app }
  }

  /** The first window's store and a second window's. */
  function twoWindows() {
    const { store: first, app: firstApp } = openWindow()
    const { store: second, app: secondApp } = openWindow(true)
    return { first, second, firstApp, secondApp }
  }

  return { openWindow, twoWindows }
}
