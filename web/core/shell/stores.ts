// The stores the shell reads, in one place.
export { useSessionStore } from '@/core/session'
export { useSampleStore } from '@/catalogue/sampleStore'
export { useDownloadStore } from './downloadStoreStub'
