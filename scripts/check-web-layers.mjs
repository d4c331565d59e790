#!/usr/bin/env node
// Fails when an import runs against the web interface's layering:
// core and ui are the ground floor and import no feature area or the app;
// feature areas import core, ui and each other, never the app that composes
// them; only tests reach the test fakes.
import { readdirSync, readFileSync } from 'node:fs'
import { dirname, join, relative, resolve, sep } from 'node:path'

const web = resolve(dirname(new URL(import.meta.url).pathname), '../web')
const ground = new Set(['core', 'ui'])
const features = new Set(['catalogue', 'downloads', 'account', 'legal', 'creator', 'moderation', 'admin'])
const importPattern = /(?:\bfrom\s*|\bimport\s*\(\s*|\bimport\s+|vi\.mock\(\s*)['"]([^'"]+)['"]/g

function* sources(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.name === 'node_modules' || entry.name === 'e2e') continue
    const path = join(dir, entry.name)
    if (entry.isDirectory()) yield* sources(path)
    else if (/\.(ts|vue|mjs)$/.test(entry.name)) yield path
  }
}

/** The top-level folder of web/ an import lands in, or null outside web/. */
function areaOf(specifier, from) {
  let target
  if (specifier.startsWith('@/')) target = join(web, specifier.slice(2))
  else if (specifier.startsWith('.')) target = resolve(dirname(from), specifier)
  else return null
  const rel = relative(web, target)
  return rel.startsWith('..') ? null : rel.split(sep)[0]
}

const faults = []
for (const file of sources(web)) {
  const area = relative(web, file).split(sep)[0]
  const isTest = /\.test\.ts$/.test(file)
  const text = readFileSync(file, 'utf8')
  for (const [, specifier] of text.matchAll(importPattern)) {
    const target = areaOf(specifier, file)
    if (!target || target === area) continue
    const wrong =
      (ground.has(area) && (features.has(target) || target === 'app')) ||
      (features.has(area) && target === 'app') ||
      (target === 'test-support' && !isTest)
    if (wrong) faults.push(`${relative(web, file)}: imports ${specifier}`)
  }
}

if (faults.length) {
  console.error(`web layering: ${faults.length} import(s) against the layers\n  ${faults.join('\n  ')}`)
  process.exit(1)
}
console.log('web layering: ok')
