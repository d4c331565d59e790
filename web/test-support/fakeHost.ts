// A stand-in for the desktop host in unit tests: answers the commands and
// platform operations the downloads area calls, records every call, and
// lets a test hold saves and the folder picker open until it settles them.
import { vi } from 'vitest'

export interface HostCall {
  name: string
  args: Record<string, unknown>
  body?: Uint8Array
}

interface Held<T> {
  resolve: (value: T) => void
  reject: (reason: unknown) => void
}

export class FakeHost {
  calls: HostCall[] = []
  files = new Map<string, Uint8Array>()
  folders = new Set<string>()
  /** Operations that fail with the given text. */
  failing = new Map<string, string>()
  /** When true, download_file waits for `finishSave`. */
  holdSaves = false
  heldSaves = new Map<string, Held<string>>()
  pickerAnswer: string | string[] | null = null
  /** When true, pickFolder waits for `answerPicker`. */
  holdPicker = false
  private heldPickers: Array<Held<string | string[] | null>> = []

  called(name: string): HostCall[] {
    return this.calls.filter((call) => call.name === name)
  }

  /** Saves currently in flight, by path. */
  inFlight(): string[] {
    return [...this.heldSaves.keys()]
  }

  finishSave(path: string, fail?: string): void {
    const held = this.heldSaves.get(path)
    if (!held) throw new Error(`no save in flight for ${path}`)
    this.heldSaves.delete(path)
    if (fail) held.reject(fail)
    else {
      this.files.set(path, new Uint8Array([1]))
      held.resolve(path)
    }
  }

  answerPicker(answer: string | string[] | null): void {
    for (const held of this.heldPickers.splice(0)) held.resolve(answer)
  }

  invoke = async (name: string, args: Record<string, unknown> = {}, options?: { body?: Uint8Array | ArrayBuffer }) => {
    const body = options?.body ? new Uint8Array(options.body as ArrayBuffer) : undefined
    this.calls.push({ name, args, body })
    const failure = this.failing.get(name)
    if (failure !== undefined) throw failure
    switch (name) {
      case 'pickFolder':
        if (!this.holdPicker) return this.pickerAnswer
        return new Promise((resolve, reject) => this.heldPickers.push({ resolve, reject }))
      case 'makeDir':
        this.folders.add(String(args.path))
        return null
      case 'writeFileBytes':
        this.files.set(String(args.path), body ?? new Uint8Array())
        return null
      case 'readFileBytes': {
        const bytes = this.files.get(String(args.path))
        if (!bytes) throw `read failed: ${String(args.path)}`
        return bytes
      }
      case 'pathExists':
        return this.files.has(String(args.path)) || this.folders.has(String(args.path))
      case 'appCacheDir':
        return '/cache/lirvat'
      case 'joinPath':
        return (args.parts as string[]).join('/')
      case 'download_file': {
        const path = `${String(args.destFolder ?? '/home/user/Downloads')}/${String(args.filename)}`
        if (!this.holdSaves) {
          this.files.set(path, new Uint8Array([1]))
          return path
        }
        return new Promise<string>((resolve, reject) => this.heldSaves.set(path, { resolve, reject }))
      }
      case 'download_to_temp':
        return `/tmp/lirvat_samples/${String(args.filename)}`
      case 'removePath':
        this.files.delete(String(args.path))
        return null
      default:
        return null
    }
  }
}

/** Lets every settled promise run its continuations (module loads included). */
export async function settle(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((resolve) => setTimeout(resolve, 0))
}

/** Waits for a check to pass; generous, since a loaded machine runs many test files at once. */
export function waitFor(check: () => void): Promise<void> {
  return vi.waitFor(check, { timeout: 5000, interval: 10 })
}
