import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { mount } from '@vue/test-utils'
import { isSidebarShortcut, SidebarProvider, useSidebar, type SidebarContext } from '.'

function clearCookie() {
  document.cookie = 'sidebar_state=; path=/; max-age=0'
}

async function mountAt(width: number) {
  ;(window as unknown as { happyDOM: { setViewport(v: { width: number; height: number }): void } }).happyDOM.setViewport({
    width,
    height: 800,
  })
  let context!: SidebarContext
  const Probe = defineComponent(() => {
    context = useSidebar()
    return () => h('span')
  })
  const wrapper = mount(SidebarProvider, { slots: { default: () => h(Probe) }, attachTo: document.body })
  await nextTick()
  return { wrapper, context: () => context }
}

function pressCtrlB(meta = false) {
  const event = new KeyboardEvent('keydown', { key: 'b', ctrlKey: !meta, metaKey: meta, cancelable: true, bubbles: true })
  window.dispatchEvent(event)
  return event
}

describe('sidebar toggle', () => {
  afterEach(clearCookie)

  it.each([
    { meta: false, label: 'Ctrl+B' },
    { meta: true, label: 'Cmd+B' },
  ])('$label on a wide window collapses and writes the cookie', async ({ meta }) => {
    const { wrapper, context } = await mountAt(1280)
    expect(context().state.value).toBe('expanded')
    const event = pressCtrlB(meta)
    expect(event.defaultPrevented).toBe(true)
    expect(context().state.value).toBe('collapsed')
    expect(document.cookie).toContain('sidebar_state=false')
    pressCtrlB(meta)
    expect(context().open.value).toBe(true)
    expect(document.cookie).toContain('sidebar_state=true')
    wrapper.unmount()
  })

  it('on a narrow window opens and closes the sheet without the cookie', async () => {
    const { wrapper, context } = await mountAt(700)
    expect(context().isMobile.value).toBe(true)
    pressCtrlB()
    expect(context().openMobile.value).toBe(true)
    expect(context().open.value).toBe(true)
    pressCtrlB()
    expect(context().openMobile.value).toBe(false)
    expect(document.cookie).not.toContain('sidebar_state')
    wrapper.unmount()
  })

  it.each([
    { event: { key: 'b', ctrlKey: true, metaKey: false }, want: true },
    { event: { key: 'B', ctrlKey: false, metaKey: true }, want: true },
    { event: { key: 'b', ctrlKey: false, metaKey: false }, want: false },
    { event: { key: 'n', ctrlKey: true, metaKey: false }, want: false },
  ])('shortcut %o', ({ event, want }) => {
    expect(isSidebarShortcut(event)).toBe(want)
  })
})
