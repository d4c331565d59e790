// What the desktop window's tests load into the app page: the conversion
// script, and a drop zone that records what it hands over.
import { createApp, h } from 'vue'
import FileDropZone from '@/creator/prepare/FileDropZone.vue'

export { runConversionProbe } from './conversionProbe'

export interface HandedOver {
  source: string
  files: Array<{ name: string; path: string; size: number }>
}

/**
 * A zone over the page's top left corner, with buttons for its two pickers
 * (#probe-folder, #probe-files); every hand-over is kept and passed to `report`.
 */
export function mountDropZone(report: (handed: HandedOver) => void = () => {}): HandedOver[] {
  const handed: HandedOver[] = []
  const host = document.createElement('div')
  host.style.cssText = 'position:fixed;left:0;top:0;width:480px;height:320px;z-index:2147483647;background:#223'
  document.body.append(host)
  createApp({
    render: () =>
      h(
        FileDropZone,
        {
          style: 'width:100%;height:100%',
          accept: 'audio/*,.wav,.mp3',
          onFiles: (files: File[], source: string) => {
            const one = { source, files: files.map((f) => ({ name: f.name, path: f.webkitRelativePath, size: f.size })) }
            handed.push(one)
            report(one)
          },
        },
        {
          default: ({ pickFiles, pickFolder }: { pickFiles: () => void; pickFolder: () => void }) => [
            h('button', { id: 'probe-folder', onClick: pickFolder, style: 'margin:8px' }, 'Папка'),
            h('button', { id: 'probe-files', onClick: pickFiles, style: 'margin:8px' }, 'Файлы'),
          ],
        },
      ),
  }).mount(host)
  return handed
}
