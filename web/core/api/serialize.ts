// URL building for API calls: path identifiers and query strings.

/** Thrown for a path identifier that would change which endpoint is called. */
export class UnsafePathParamError extends Error {
  constructor(name: string, value: unknown) {
    super(`refused path parameter ${name}=${JSON.stringify(value)}`)
    this.name = 'UnsafePathParamError'
  }
}

/**
 * Replaces each `{name}` with its URL-encoded value. Empty, "." and ".."
 * are refused: encoded they still walk the path.
 */
export function serializePath(template: string, params: Record<string, unknown> = {}): string {
  return template.replace(/\{([^{}]+)\}/g, (_, name: string) => {
    const value = params[name]
    const text = value === undefined || value === null ? '' : String(value)
    if (text === '' || text === '.' || text === '..') throw new UnsafePathParamError(name, value)
    return encodeURIComponent(text)
  })
}

/**
 * Query string without "?": keys in order, null/absent and empty lists left
 * out, lists repeat the key, objects become key[field], values are
 * component-encoded (an empty text stays as "key=").
 */
export function serializeQuery(query: Record<string, unknown> = {}): string {
  const parts: string[] = []
  const pair = (key: string, value: unknown) => `${key}=${encodeURIComponent(String(value))}`
  for (const [name, value] of Object.entries(query)) {
    if (value === undefined || value === null) continue
    const key = encodeURIComponent(name)
    if (Array.isArray(value)) {
      for (const item of value) parts.push(pair(key, item))
    } else if (typeof value === 'object') {
      for (const [field, inner] of Object.entries(value as Record<string, unknown>)) {
        if (inner === undefined || inner === null) continue
        parts.push(pair(`${key}[${encodeURIComponent(field)}]`, inner))
      }
    } else {
      parts.push(pair(key, value))
    }
  }
  return parts.join('&')
}
