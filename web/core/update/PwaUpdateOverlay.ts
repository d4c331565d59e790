import { defineComponent } from 'vue'

/**
 * Browser only: registers /sw.js, which retires any offline worker of earlier
 * releases together with its caches. Draws nothing.
 */
export default defineComponent({
  name: 'PwaUpdateOverlay',
  setup() {
    if (typeof navigator !== 'undefined' && 'serviceWorker' in navigator) {
      void import('./registerServiceWorker').then((m) => m.registerServiceWorker()).catch(() => {})
    }
    return () => null
  },
})
