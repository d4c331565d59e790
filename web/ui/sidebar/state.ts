import { computed, inject, provide, type ComputedRef, type InjectionKey, type Ref } from 'vue'

export const SIDEBAR_WIDTH = '16rem'
export const SIDEBAR_WIDTH_MOBILE = '18rem'
export const SIDEBAR_WIDTH_ICON = '3rem'
/** Windows at most this wide get the sidebar as a sheet. */
export const SIDEBAR_NARROW_QUERY = '(max-width: 768px)'
export const SIDEBAR_COOKIE_NAME = 'sidebar_state'
export const SIDEBAR_COOKIE_MAX_AGE = 60 * 60 * 24 * 7
export const SIDEBAR_KEYBOARD_SHORTCUT = 'b'

export type SidebarState = 'expanded' | 'collapsed'

export interface SidebarContext {
  state: ComputedRef<SidebarState>
  open: Ref<boolean>
  setOpen: (value: boolean) => void
  isMobile: Ref<boolean>
  openMobile: Ref<boolean>
  setOpenMobile: (value: boolean) => void
  toggleSidebar: () => void
}

const key: InjectionKey<SidebarContext> = Symbol('sidebar')

export function sidebarCookie(open: boolean): string {
  return `${SIDEBAR_COOKIE_NAME}=${open}; path=/; max-age=${SIDEBAR_COOKIE_MAX_AGE}`
}

/** Cmd+B or Ctrl+B, in either letter case. */
export function isSidebarShortcut(event: Pick<KeyboardEvent, 'key' | 'metaKey' | 'ctrlKey'>): boolean {
  return event.key.toLowerCase() === SIDEBAR_KEYBOARD_SHORTCUT && (event.metaKey || event.ctrlKey)
}

export function createSidebarContext(
  open: Ref<boolean>,
  openMobile: Ref<boolean>,
  isMobile: Ref<boolean>,
  writeCookie: (text: string) => void,
): SidebarContext {
  const setOpen = (value: boolean) => {
    open.value = value
    writeCookie(sidebarCookie(value))
  }
  const setOpenMobile = (value: boolean) => {
    openMobile.value = value
  }
  const context: SidebarContext = {
    state: computed(() => (open.value ? 'expanded' : 'collapsed')),
    open,
    setOpen,
    isMobile,
    openMobile,
    setOpenMobile,
    // The sheet of a narrow window has its own flag and leaves the cookie alone.
    toggleSidebar: () => (isMobile.value ? setOpenMobile(!openMobile.value) : setOpen(!open.value)),
  }
  return context
}

export function provideSidebar(context: SidebarContext): void {
  provide(key, context)
}

export function useSidebar(): SidebarContext {
  const context = inject(key, null)
  if (!context) throw new Error('useSidebar must be used within a SidebarProvider')
  return context
}
