// A value kept in local storage as text. An absent key is written with the
// default on first read; storage that throws only loses persistence.
import { ref, watch, type Ref } from 'vue'

export function storedSetting<T>(
  key: string,
  fallback: T,
  parse: (raw: string) => T | undefined,
  format: (value: T) => string,
): Ref<T> {
  let initial = fallback
  try {
    const raw = localStorage.getItem(key)
    if (raw === null) localStorage.setItem(key, format(fallback))
    else initial = parse(raw) ?? fallback
  } catch {
    // keep the default
  }
  const value = ref(initial) as Ref<T>
  watch(value, (v) => {
    try {
      localStorage.setItem(key, format(v))
    } catch {
      // persistence is best effort
    }
  })
  return value
}

export function parseUnitNumber(raw: string): number | undefined {
  const n = Number(raw)
  return raw.trim() !== '' && Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : undefined
}

export function parseFlag(raw: string): boolean | undefined {
  return raw === 'true' ? true : raw === 'false' ? false : undefined
}
