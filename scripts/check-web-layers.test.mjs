// The layering check over small fixtures: every form of import is seen,
// in every kind of source file.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { layerFaults, SOURCE } from './check-web-layers.mjs'

const CASES = [
  // [file under web/, its text, the imports against the layers]
  ['core/a.ts', `import { x } from '@/app/shell'`, ['@/app/shell']],
  ['core/a.ts', `import '@/catalogue/side-effect'`, ['@/catalogue/side-effect']],
  ['core/a.ts', `export * from '../downloads/index'`, ['../downloads/index']],
  ['ui/a.vue', `<script setup lang="ts">\nconst Page = () => import('@/admin/AdminPage.vue')\n</script>`, ['@/admin/AdminPage.vue']],
  ['catalogue/a.ts', 'const page = import(`@/app/pages/${name}.vue`)', ['@/app/pages/']],
  ['catalogue/a.ts', 'const page = import(`../app/routes`)', ['../app/routes']],
  ['catalogue/a.ts', `const m = import(/* @vite-ignore */ '@/app/x')`, ['@/app/x']],
  ['catalogue/a.ts', `const m = import(\n  // the shell, late\n  '@/app/x'\n)`, ['@/app/x']],
  ['catalogue/a.ts', `const all = import.meta.glob('@/app/**/*.vue')`, ['@/app/**/*.vue']],
  ['catalogue/a.ts', `const all = import.meta.glob(['./*.ts', '!@/app/skip.ts', '/app/pages/*.vue'], { eager: true })`, ['@/app/skip.ts', '/app/pages/*.vue']],
  ['catalogue/a.ts', `const all = import.meta.globEager("../app/*.ts")`, ['../app/*.ts']],
  ['catalogue/a.js', `import { routes } from '@/app/routes'`, ['@/app/routes']],
  ['catalogue/a.mjs', `export { routes } from "../app/routes.mjs"`, ['../app/routes.mjs']],
  ['catalogue/a.cjs', `const routes = require('@/app/routes')`, ['@/app/routes']],
  ['downloads/a.ts', `import { fake } from '@/test-support/fakes'`, ['@/test-support/fakes']],
  ['downloads/a.ts', `vi.mock('@/app/shell')`, ['@/app/shell']],
  // Allowed: within an area, down the floors, between features, fakes in tests, outside web/.
  ['downloads/a.test.ts', `import { fake } from '@/test-support/fakes'`, []],
  ['downloads/a.test.mjs', `import { fake } from '../test-support/fakes.mjs'`, []],
  ['app/a.ts', `import('@/admin/AdminPage.vue'); import.meta.glob('@/catalogue/**/*.vue')`, []],
  ['catalogue/a.ts', `import { x } from '@/core/api'; import('@/downloads'); import('vue')`, []],
  ['catalogue/a.ts', 'const page = import(`${base}/app.js`)', []],
]

test('the layering check finds every import against the layers', () => {
  for (const [file, text, faults] of CASES) assert.deepEqual(layerFaults(file, text), faults, `${file}: ${text}`)
})

test('every kind of script and component is read', () => {
  for (const name of ['a.ts', 'a.vue', 'a.js', 'a.mjs', 'a.cjs', 'a.mts', 'a.tsx']) assert.ok(SOURCE.test(name), name)
  for (const name of ['a.css', 'a.json', 'a.md']) assert.ok(!SOURCE.test(name), name)
})
