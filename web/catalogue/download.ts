// Pure parts of the browser download path: recognising a refused download,
// the saved file name, and the one-time disclaimer flag.
import type { DownloadGateError } from '@/core/api/types'

export const DISCLAIMER_ACCEPTED_KEY = 'lirvat_download_disclaimer_accepted'

export interface PendingDownload {
  sampleId: string
  suggestedFilename?: string
}

export interface ShownGateError {
  code: string
  message?: string | null
  channel_link?: string | null
  link?: string | null
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

function textField(value: unknown): string | null {
  return typeof value === 'string' ? value : null
}

/**
 * What the gate dialog shows for a failed link request, or null when the
 * failure is not a refusal. `body` is the client's `error`: the parsed body,
 * or its text when it is not JSON.
 */
export function recognizeGate(status: number, body: unknown): ShownGateError | null {
  let refusal: unknown = null
  if (status === 403 && body !== null && body !== undefined && parsesAsJson(body)) {
    refusal = isObject(body) && 'detail' in body && body.detail != null ? body.detail : body
  } else if (isObject(body) && ((body.detail ?? null) !== null || (body.code ?? null) !== null)) {
    refusal = (body.detail ?? null) !== null ? body.detail : body
  }
  if (refusal !== null) {
    // A plain-text refusal carries no fields: the dialog then shows its generic text.
    const fields: DownloadGateError = isObject(refusal) ? refusal : {}
    return {
      code: textField(fields.code) ?? 'unknown',
      message: textField(fields.message),
      channel_link: textField(fields.channel_link),
      link: textField(fields.link),
    }
  }
  if (status === 403) return { code: 'forbidden', message: 'Download not allowed' }
  return null
}

/** The client hands a non-JSON body over as its text; JSON arrives parsed. */
function parsesAsJson(body: unknown): boolean {
  if (typeof body !== 'string') return true
  if (body.trim() === '') return false
  try {
    return JSON.parse(body) !== null
  } catch {
    return false
  }
}

const FORBIDDEN_IN_BROWSER_NAME = /[/\\?%*:|"<>]/g

/** The name a browser download is saved under; no extension is added. */
export function browserFileName(sampleId: string, suggested?: string | null): string {
  const cleaned = (suggested ?? '').replace(FORBIDDEN_IN_BROWSER_NAME, '').trim()
  return cleaned || `sample-${sampleId.slice(0, 8)}`
}

/** True when the flag says accepted, and also when storage cannot be read. */
export function disclaimerAccepted(storage: () => Storage = () => localStorage): boolean {
  try {
    return storage().getItem(DISCLAIMER_ACCEPTED_KEY) === 'true'
  } catch {
    return true
  }
}

export function recordDisclaimerAccepted(storage: () => Storage = () => localStorage): void {
  try {
    storage().setItem(DISCLAIMER_ACCEPTED_KEY, 'true')
  } catch {
    // A storage that refuses writes only means the dialog shows again next time.
  }
}
