// Browser pieces that node lacks, for unit tests that run in node: local
// storage, and Web Locks (exclusive, granted by name in request order).

export class FakeStorage implements Storage {
  private items = new Map<string, string>()
  get length() {
    return this.items.size
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null
  }
  getItem(key: string) {
    return this.items.get(key) ?? null
  }
  setItem(key: string, value: string) {
    this.items.set(key, String(value))
  }
  removeItem(key: string) {
    this.items.delete(key)
  }
  clear() {
    this.items.clear()
  }
}

export class FakeLockManager {
  private tails = new Map<string, Promise<unknown>>()

  request<T>(name: string, task: () => T | Promise<T>): Promise<T> {
    const granted = (this.tails.get(name) ?? Promise.resolve()).then(() => task())
    this.tails.set(name, granted.catch(() => undefined))
    return granted
  }
}
