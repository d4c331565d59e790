import { createApp, h } from 'vue'

createApp({ render: () => h('main', 'LIRVAT') }).mount('#app')
