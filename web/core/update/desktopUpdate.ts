// State and steps of the desktop update prompt, over the shell's updater.
import { reactive, readonly } from 'vue'
import { Channel, invoke } from '@/core/bridge'

/** What `checkForUpdate` answers when the feed offers a newer release. */
export interface UpdateInfo {
  rid: number
  currentVersion: string
  version: string
  date?: string | null
  body?: string | null
  rawJson?: unknown
}

export interface UpdateOps {
  checkForUpdate(): Promise<UpdateInfo | null>
  /** Settles once downloaded, verified and installed; rejects with the updater's text. */
  downloadAndInstallUpdate(rid: number): Promise<void>
  restartApp(): Promise<void>
}

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>

export function updateOpsOver(call: Invoke = invoke): UpdateOps {
  return {
    checkForUpdate: async () => ((await call('checkForUpdate', {})) as UpdateInfo | null) ?? null,
    downloadAndInstallUpdate: async (rid) => {
      // Progress events arrive on the channel; the prompt shows none.
      await call('downloadAndInstallUpdate', { rid, onEvent: new Channel(() => {}) })
    },
    restartApp: async () => {
      await call('restartApp', {})
    },
  }
}

export interface DesktopUpdateState {
  shown: boolean
  version: string
  notes: string
  installing: boolean
  error: string
}

export const LOG_PREFIX = '[updater]'

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message
  return String(error)
}

export function createDesktopUpdate(ops: UpdateOps) {
  const state = reactive<DesktopUpdateState>({ shown: false, version: '', notes: '', installing: false, error: '' })

  function offer(info: UpdateInfo) {
    state.shown = true
    state.version = info.version
    state.notes = info.body ?? ''
  }

  /** The one check at start; a failure is only logged. */
  async function check(): Promise<void> {
    try {
      const info = await ops.checkForUpdate()
      if (info) offer(info)
    } catch (error) {
      console.warn(LOG_PREFIX, 'check failed:', error)
    }
  }

  function later() {
    state.shown = false
  }

  async function install(): Promise<void> {
    if (state.installing) return
    state.installing = true
    state.error = ''
    try {
      // The release may have been withdrawn since the start: ask again.
      const info = await ops.checkForUpdate()
      if (!info) {
        state.installing = false
        return
      }
      await ops.downloadAndInstallUpdate(info.rid)
      await ops.restartApp()
    } catch (error) {
      state.error = errorText(error)
      state.installing = false
    }
  }

  return { state: readonly(state), check, later, install }
}
