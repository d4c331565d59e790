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
  private holders = new Map<string, number>()

  request<T>(name: string, task: (lock: object | null) => T | Promise<T>): Promise<T>
  request<T>(name: string, options: { ifAvailable?: boolean }, task: (lock: object | null) => T | Promise<T>): Promise<T>
  request<T>(name: string, ...args: unknown[]): Promise<T> {
    const task = args.at(-1) as (lock: object | null) => T | Promise<T>
    const { ifAvailable = false } = args.length > 1 ? (args[0] as { ifAvailable?: boolean }) : {}
    const count = this.holders.get(name) ?? 0
    if (ifAvailable && count > 0) return Promise.resolve().then(() => task(null))
    this.holders.set(name, count + 1)
    const granted = (this.tails.get(name) ?? Promise.resolve())
      .then(() => task({ name }))
      .finally(() => this.holders.set(name, (this.holders.get(name) ?? 1) - 1))
    this.tails.set(name, granted.catch(() => undefined))
    return granted
  }
}
