// An IntersectionObserver for unit tests: the test says what is in view.
/** Reports every observed element as in view or not, as the test says. */
export class FakeIntersectionObserver {
  static inView = true
  static live = new Set<FakeIntersectionObserver>()
  private targets = new Set<Element>()
  constructor(private callback: IntersectionObserverCallback) {
    FakeIntersectionObserver.live.add(this)
  }
  observe(target: Element) {
    this.targets.add(target)
    // Like the browser: a first report for every element observed.
    setTimeout(() => this.report(target), 0)
  }
  unobserve(target: Element) {
    this.targets.delete(target)
  }
  disconnect() {
    this.targets.clear()
    FakeIntersectionObserver.live.delete(this)
  }
  report(target: Element) {
    if (!this.targets.has(target)) return
    const entry = { target, isIntersecting: FakeIntersectionObserver.inView } as IntersectionObserverEntry
    this.callback([entry], this as unknown as IntersectionObserver)
  }
  static show(inView: boolean) {
    FakeIntersectionObserver.inView = inView
    for (const observer of FakeIntersectionObserver.live) for (const target of observer.targets) observer.report(target)
  }
}
