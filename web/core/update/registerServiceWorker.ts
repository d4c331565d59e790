/** Registers the retiring worker at the site root; a failure changes nothing. */
export async function registerServiceWorker(container: ServiceWorkerContainer = navigator.serviceWorker): Promise<void> {
  try {
    await container.register('/sw.js', { scope: '/', type: 'classic' })
  } catch {
    // Without a worker the page simply runs uncached.
  }
}
