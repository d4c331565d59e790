// Start of the web interface: the app, its stores and its router, then the
// shell mounts into #app.
import '@/ui/theme.css'
import { createApp } from 'vue'
import { createPinia } from 'pinia'
import { useDockPlayerStore } from '@/catalogue/player/dockPlayerStore'
import App from './App.vue'
import { createAppRouter } from './router'

const app = createApp(App)
const pinia = createPinia()
app.use(pinia)

const router = createAppRouter({ resetPlayer: () => useDockPlayerStore(pinia).reset() })
app.use(router)
app.mount('#app')
