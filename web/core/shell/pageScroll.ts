import { inject, provide, type InjectionKey } from 'vue'

/** Returns the element that scrolls the page area, once it exists. */
export type PageScrollArea = () => HTMLElement | null

const key: InjectionKey<PageScrollArea> = Symbol('page-scroll-area')

export function providePageScrollArea(find: PageScrollArea): void {
  provide(key, find)
}

/** For lists that load more near the end of the page or scroll it back to the top. */
export function usePageScrollArea(): PageScrollArea {
  return inject(key, () => null)
}
