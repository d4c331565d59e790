// What the window tests of whole-pack downloads share: the pack page's
// download button (as page scripts), the name of a download in progress,
// what a pack folder must hold once done, and the stand-in's gated pack
// with the dialog that explains its refusals.
import assert from 'node:assert/strict'
import { readdir } from 'node:fs/promises'
import { readTags } from './download_tags.mjs'

/** The pack page's "Скачать весь пак" button while it can be pressed. */
export const PACK_BUTTON = `return document.querySelector('[data-slot="pack-download"]:not([disabled])')`
/** What that button says. */
export const PACK_BUTTON_TEXT = `return document.querySelector('[data-slot="pack-download"]')?.textContent ?? ''`
/** A file the host is still writing, beside the finished ones. */
export const PART_FILE = /^\.lirvat-[0-9a-f]{16}\.part$/

/**
 * The pack folder holds one file per row, each under the row's name and
 * tagged as that row's sample, and the readme: no sample under two names,
 * no file holding another sample.
 */
export async function assertFilesTrue(packFolder, items) {
  const files = (await readdir(packFolder)).filter((name) => !PART_FILE.test(name))
  const names = items.map((item) => item.savedPath.slice(packFolder.length + 1))
  assert.equal(new Set(names).size, items.length, 'two rows name one file')
  assert.deepEqual(files.sort(), [...names, 'readme.txt'].sort())
  for (const item of items) {
    const tags = await readTags(item.savedPath)
    assert.ok(tags?.comment?.endsWith(`/sample/${item.sampleId}`), `${item.savedPath} holds ${tags?.comment}`)
    assert.equal(tags.title, item.title)
  }
}

/** The stand-in's pack of 6 behind a Telegram channel. */
export const GATED_PACK = { id: 'pack-1', title: 'Ночной город', channel: '@night_city_samples' }

/** A button of the gate dialog or the pack's download button, by its text, while it can be pressed. */
export const GATE_OR_PACK_BUTTON = `return [...document.querySelectorAll('[data-testid="gate-dialog"] button, [data-slot="pack-download"]')]
  .find((b) => b.textContent.trim() === arguments[0] && !b.disabled) ?? null`
/** Counts each gate dialog that appears in the page, from now on; read by GATE_DIALOGS_SHOWN. */
export const COUNT_GATE_DIALOGS = `window.__gateDialogs = 0;
  new MutationObserver((changes) => {
    for (const change of changes) for (const node of change.addedNodes) {
      if (node.nodeType === 1 && (node.matches('[data-testid="gate-dialog"]') || node.querySelector('[data-testid="gate-dialog"]'))) window.__gateDialogs++;
    }
  }).observe(document.body, { childList: true, subtree: true });`
export const GATE_DIALOGS_SHOWN = 'return window.__gateDialogs'
/** The gate dialog on screen: its title, text and buttons; null while there is none. */
export const GATE_DIALOG = `const d = document.querySelector('[data-testid="gate-dialog"]');
  return d && {
    title: d.querySelector('[data-slot="dialog-title"]')?.textContent.trim(),
    text: d.querySelector('[data-slot="dialog-description"]')?.textContent.trim(),
    buttons: [...d.querySelectorAll('[data-slot="dialog-footer"] button')].map((b) => b.textContent.trim()),
  }`
