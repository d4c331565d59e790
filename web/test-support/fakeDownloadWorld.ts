// The world a download store runs in, for unit tests: the desktop bridge
// answered by a FakeHost, the service's answers to link requests, and
// whether the page is a second window. A test file mocks '@/core/bridge'
// and '@/core/api/client' with the two modules below and sets the world
// through `fakeDownloadWorld`.
import { FakeHost } from './fakeHost'

export type FakeLinkAnswer = { data?: unknown; error?: unknown; status?: number }

export function fakeLink(sampleId: string): FakeLinkAnswer {
  return { data: { download_url: `https://cdn.test/${sampleId}` } }
}

export const fakeDownloadWorld = {
  desktop: true,
  pageWindow: false,
  host: new FakeHost(),
  link: fakeLink as (sampleId: string) => FakeLinkAnswer | Promise<FakeLinkAnswer>,
}

export const fakeBridgeModule = {
  get isDesktopShell() {
    return fakeDownloadWorld.desktop
  },
  get isPageWindow() {
    return fakeDownloadWorld.pageWindow
  },
  invoke: (name: string, args: Record<string, unknown>, options?: { body?: Uint8Array }) =>
    fakeDownloadWorld.host.invoke(name, args, options),
}

export const fakeApiClientModule = {
  apiClient: {
    GET: async (_path: string, init: { params: { path: { sample_id: string } } }) => {
      const { status = 200, ...answer } = await fakeDownloadWorld.link(init.params.path.sample_id)
      return { ...answer, response: new Response(null, { status }) }
    },
  },
}
