// Retires the offline worker of earlier releases: this worker takes over at
// once, unregisters itself, reloads the windows the old one controlled and
// empties every cache. It has no fetch handler, so it never serves a request.
self.addEventListener('install', () => {
  self.skipWaiting()
})

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      await self.registration.unregister()
      const windows = await self.clients.matchAll({ type: 'window' })
      await Promise.allSettled(windows.map((client) => client.navigate(client.url)))
      const keys = await caches.keys()
      await Promise.all(keys.map((key) => caches.delete(key)))
    })(),
  )
})
