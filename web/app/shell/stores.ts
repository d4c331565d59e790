// The stores the shell reads, in one place.
export { useSessionStore } from '@/core/session'
export { useSampleStore } from '@/catalogue'
export { useDownloadStore } from '@/downloads'
