import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import type { SampleRecord } from '@/core/api/types'
import { useSampleStore } from '@/catalogue'
import { useDownloadAction } from './downloadAction'
import { useDownloadStore } from './downloadStore'

const env = vi.hoisted(() => ({ desktop: true }))

vi.mock('@/core/bridge', async (original) => ({
  ...(await original<typeof import('@/core/bridge')>()),
  get isDesktopShell() {
    return env.desktop
  },
}))

const kick = { id: 's1', title: 'Kick: 1', file_path: 'a/b.mp3', sample_pack: { id: 'p1', title: 'Drums' } } as SampleRecord

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
})

describe('downloadSample', () => {
  it('queues the sample on the desktop and asks for no folder', async () => {
    env.desktop = true
    const downloads = useDownloadStore()
    const enqueue = vi.spyOn(downloads, 'enqueue').mockImplementation(() => {})
    const requestDownload = vi.spyOn(useSampleStore(), 'requestDownload')
    await useDownloadAction().downloadSample(kick)
    expect(enqueue).toHaveBeenCalledWith({ id: 'p1-s1', sampleId: 's1', packId: 'p1', packTitle: 'Drums', title: 'Kick: 1', filename: 'Kick_ 1.mp3' })
    expect(requestDownload).not.toHaveBeenCalled()
  })

  it('hands the sample to the browser download elsewhere', async () => {
    env.desktop = false
    const requestDownload = vi.spyOn(useSampleStore(), 'requestDownload').mockResolvedValue()
    await useDownloadAction().downloadSample(kick)
    expect(requestDownload).toHaveBeenCalledWith('s1', 'Kick: 1')
    expect(useDownloadStore().queue).toEqual([])
  })
})
