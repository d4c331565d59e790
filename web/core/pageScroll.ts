import { inject, nextTick, onBeforeUnmount, onMounted, provide, shallowRef, type InjectionKey, type Ref } from 'vue'

/** Returns the element that scrolls the page area, once it exists. */
export type PageScrollArea = () => HTMLElement | null

const key: InjectionKey<PageScrollArea> = Symbol('page-scroll-area')

/** How often a component looks again for a scroll area not made yet. */
export const SCROLL_AREA_RETRY_MS = 100

export function providePageScrollArea(find: PageScrollArea): void {
  provide(key, find)
}

/** For lists that load more near the end of the page or scroll it back to the top. */
export function usePageScrollArea(): PageScrollArea {
  return inject(key, () => null)
}

/**
 * The page's scroll area once the component is shown: looked for two
 * rendering ticks after mounting (the shell's scrollbar makes it after
 * its content), then every 100 ms until found. Null outside the shell.
 */
export function useFoundPageScrollArea(): Readonly<Ref<HTMLElement | null>> {
  const find = usePageScrollArea()
  const area = shallowRef<HTMLElement | null>(null)
  let retry: ReturnType<typeof setInterval> | null = null
  let alive = true

  onMounted(async () => {
    await nextTick()
    await nextTick()
    if (!alive) return
    area.value = find()
    if (area.value) return
    retry = setInterval(() => {
      area.value = find()
      if (area.value && retry) clearInterval(retry)
    }, SCROLL_AREA_RETRY_MS)
  })
  onBeforeUnmount(() => {
    alive = false
    if (retry) clearInterval(retry)
  })
  return area
}
