// Stand-ins for pages that are not built yet: each shows its page name.
// Replace a route's import in routes.ts with the real page when it lands.
import { defineComponent, h } from 'vue'

const made = new Map<string, ReturnType<typeof defineComponent>>()

export function placeholder(name: string) {
  if (!made.has(name)) {
    made.set(
      name,
      defineComponent({
        name,
        render: () => h('section', { 'data-page': name, class: 'p-6 text-muted-foreground' }, name),
      }),
    )
  }
  return made.get(name)!
}
