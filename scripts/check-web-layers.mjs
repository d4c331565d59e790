#!/usr/bin/env node
// Fails when an import runs against the web interface's layering:
// core and ui are the ground floor and import no feature area or the app;
// feature areas import core, ui and each other, never the app that composes
// them; only tests reach the test fakes. Every form of import counts: static,
// `import()` (a comment before the path, a template string's fixed start),
// `import.meta.glob`, `require`, and the test mocks' paths.
import { readdirSync, readFileSync } from 'node:fs'
import { dirname, join, relative, resolve, sep } from 'node:path'
import { fileURLToPath } from 'node:url'

export const web = resolve(dirname(fileURLToPath(import.meta.url)), '../web')
const ground = new Set(['core', 'ui'])
const features = new Set(['catalogue', 'downloads', 'account', 'legal', 'creator', 'moderation', 'admin'])
export const SOURCE = /\.(?:[cm]?[jt]s|[jt]sx|vue)$/
const TEST = /\.test\.[cm]?[jt]sx?$/

// Blanks and comments that may stand between a keyword and its path.
const GAP = String.raw`(?:\s|/\*[\s\S]*?\*/|//[^\n]*(?:\n|$))*`
const STRING = String.raw`(?:'[^'\n]*'|"[^"\n]*"|\`[^\`]*\`)`
const CALLEE = String.raw`(?:\bimport|\brequire|\bvi\.(?:mock|doMock|unmock|importActual|importMock)|\bimport\.meta\.glob(?:Eager)?)`
const importPattern = new RegExp(
  String.raw`(?:\bfrom${GAP}|\bimport${GAP}|${CALLEE}${GAP}\(${GAP})(${STRING}|\[[^\]]*\])`,
  'g',
)

/** The fixed part of a quoted path: a template string up to its first `${`; a glob without its `!`. */
function pathOf(quoted) {
  const inner = quoted.slice(1, -1)
  const fixed = quoted[0] === '`' ? inner.split('${')[0] : inner
  return fixed.replace(/^!/, '')
}

/** Every path the text imports, in order. */
export function importsOf(text) {
  const found = []
  for (const [, target] of text.matchAll(importPattern)) {
    const quoted = target.startsWith('[') ? (target.match(new RegExp(STRING, 'g')) ?? []) : [target]
    found.push(...quoted.map(pathOf))
  }
  return found
}

/** The top-level folder of web/ an import lands in, or null outside web/ (or not known). */
function areaOf(specifier, from) {
  let target
  if (specifier.startsWith('@/')) target = join(web, specifier.slice(2))
  else if (specifier.startsWith('/')) target = join(web, specifier)
  else if (specifier.startsWith('.')) target = resolve(dirname(from), specifier)
  else return null
  const rel = relative(web, target)
  return rel === '' || rel.startsWith('..') ? null : rel.split(sep)[0]
}

/** The imports of one file (its path under web/) that run against the layers. */
export function layerFaults(path, text) {
  const file = join(web, path)
  const area = path.split('/')[0]
  const isTest = TEST.test(path)
  return importsOf(text).filter((specifier) => {
    const target = areaOf(specifier, file)
    if (!target || target === area) return false
    return (
      (ground.has(area) && (features.has(target) || target === 'app')) ||
      (features.has(area) && target === 'app') ||
      (target === 'test-support' && !isTest)
    )
  })
}

function* sources(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.name === 'node_modules' || entry.name === 'e2e') continue
    const path = join(dir, entry.name)
    if (entry.isDirectory()) yield* sources(path)
    else if (SOURCE.test(entry.name)) yield path
  }
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const faults = []
  for (const file of sources(web)) {
    const path = relative(web, file).split(sep).join('/')
    for (const specifier of layerFaults(path, readFileSync(file, 'utf8'))) faults.push(`${path}: imports ${specifier}`)
  }
  if (faults.length) {
    console.error(`web layering: ${faults.length} import(s) against the layers\n  ${faults.join('\n  ')}`)
    process.exit(1)
  }
  console.log('web layering: ok')
}
