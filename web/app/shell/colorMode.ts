import { useColorMode } from '@vueuse/core'

export const COLOR_MODE_STORAGE_KEY = 'lirvat-color-mode'

/** The interface is dark only: the root carries "dark" and the choice is stored. */
export function forceDarkMode(): void {
  const mode = useColorMode({ storageKey: COLOR_MODE_STORAGE_KEY, initialValue: 'dark' })
  mode.value = 'dark'
}
