/// <reference types="vite/client" />
declare const __LIRVAT_SETTINGS__: import('./settings').Settings

declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}
