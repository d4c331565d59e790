// Starts what the browser tests need; each test file opens its own browser.
export default async function setup(): Promise<() => Promise<void>> {
  return async () => {}
}
