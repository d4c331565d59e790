import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import FileDropZone from './FileDropZone.vue'

const env = vi.hoisted(() => ({ desktop: false }))
vi.mock('@/core/bridge', async (original) => ({
  ...(await original<typeof import('@/core/bridge')>()),
  get isDesktopShell() {
    return env.desktop
  },
}))

afterEach(() => {
  env.desktop = false
})

const later = () => new Promise((r) => setTimeout(r))

function fakeFileEntry(name: string) {
  return { isFile: true, isDirectory: false, name, fullPath: `/${name}`, file: (ok: (f: File) => void) => ok(new File(['x'], name)) }
}
const fileItem = (name: string) => ({ kind: 'file', webkitGetAsEntry: () => fakeFileEntry(name) })

// Sets files on an input the way a picker or the window's drop does.
function choose(input: HTMLInputElement, files: File[]) {
  Object.defineProperty(input, 'files', { value: files, configurable: true })
  input.dispatchEvent(new Event('change'))
}

function mountZone(props = {}) {
  return mount(FileDropZone, {
    props,
    slots: { default: `<template #default="{ dragging }"><span class="state">{{ dragging ? 'over' : 'idle' }}</span><button class="inner">x</button></template>` },
    attachTo: document.body,
  })
}

describe('FileDropZone in a browser', () => {
  it('walks the dropped entries and emits every file', async () => {
    const zone = mountZone()
    await zone.trigger('dragenter')
    expect(zone.attributes('data-dragging')).toBeDefined()
    expect(zone.find('.state').text()).toBe('over')
    await zone.trigger('drop', { dataTransfer: { items: [fileItem('a.wav'), fileItem('b.wav')] } })
    await later()
    expect(zone.emitted('files')?.[0][1]).toBe('drop')
    expect((zone.emitted('files')?.[0][0] as File[]).map((f) => f.name)).toEqual(['a.wav', 'b.wav'])
    expect(zone.find('.state').text()).toBe('idle')
    expect(zone.find('[data-drop-target]').exists()).toBe(false)
  })

  it('stays highlighted while the pointer crosses its children', async () => {
    const zone = mountZone()
    await zone.trigger('dragenter')
    await zone.find('.inner').trigger('dragenter')
    await zone.trigger('dragleave')
    expect(zone.attributes('data-dragging')).toBeDefined()
    await zone.find('.inner').trigger('dragleave')
    expect(zone.attributes('data-dragging')).toBeUndefined()
  })

  it('emits picked files and folders, resets the pickers and skips empty choices', async () => {
    const zone = mountZone({ accept: 'image/*', multiple: false })
    const files = zone.find<HTMLInputElement>('[data-picker="files"]').element
    const folder = zone.find<HTMLInputElement>('[data-picker="folder"]').element
    expect(files.accept).toBe('image/*')
    expect(files.multiple).toBe(false)
    expect(folder.getAttribute('accept')).toBe('inode/directory')
    expect(folder.hasAttribute('webkitdirectory')).toBe(true)
    choose(files, [new File(['x'], 'cover.png')])
    choose(folder, [new File(['x'], 'a.wav')])
    choose(folder, [])
    expect(zone.emitted('files')?.map(([list, source]) => [(list as File[]).map((f) => f.name), source])).toEqual([
      [['cover.png'], 'files'],
      [['a.wav'], 'folder'],
    ])
  })

  it('opens its file picker on a click or Enter only when asked to, not for its own controls', async () => {
    const zone = mountZone({ clickToPick: true })
    const picker = zone.find<HTMLInputElement>('[data-picker="files"]').element
    const opened = vi.spyOn(picker, 'click')
    await zone.find('.state').trigger('click')
    await zone.trigger('keydown', { key: 'Enter' })
    await zone.find('.inner').trigger('click')
    expect(opened).toHaveBeenCalledTimes(2)
    const plain = mountZone()
    const plainOpened = vi.spyOn(plain.find<HTMLInputElement>('[data-picker="files"]').element, 'click')
    await plain.trigger('click')
    expect(plainOpened).not.toHaveBeenCalled()
  })

  it('takes nothing while disabled', async () => {
    const zone = mountZone({ disabled: true })
    await zone.trigger('dragenter')
    expect(zone.attributes('data-dragging')).toBeUndefined()
    await zone.trigger('drop', { dataTransfer: { items: [fileItem('a.wav')] } })
    await later()
    expect(zone.emitted('files')).toBeUndefined()
  })
})

describe('FileDropZone in the desktop window', () => {
  it('lays a folder input over itself during a drag and emits what the input receives', async () => {
    env.desktop = true
    const zone = mountZone()
    const overlay = zone.find<HTMLInputElement>('[data-drop-target]')
    expect(overlay.element.style.display).toBe('none')
    const enter = new Event('dragenter', { bubbles: true, cancelable: true })
    zone.element.dispatchEvent(enter)
    await nextTick()
    // The window's own drop handling must stay on: nothing is cancelled.
    expect(enter.defaultPrevented).toBe(false)
    expect(overlay.element.style.position).toBe('absolute')
    expect(overlay.element.multiple).toBe(true)
    expect(overlay.element.hasAttribute('webkitdirectory')).toBe(true)

    const drop = new Event('drop', { bubbles: true, cancelable: true })
    overlay.element.dispatchEvent(drop)
    expect(drop.defaultPrevented).toBe(false)
    await later()
    // Hidden once the drop is over, but still there for its late change.
    expect(overlay.element.style.display).toBe('none')
    const file = new File(['x'], 'b.mp3')
    Object.defineProperty(file, 'webkitRelativePath', { value: 'Pack/Sub/b.mp3' })
    choose(overlay.element, [file])
    const [[files, source]] = zone.emitted('files') as [[File[], string]]
    expect(source).toBe('drop')
    expect(files.map((f) => f.webkitRelativePath)).toEqual(['Pack/Sub/b.mp3'])
  })
})
