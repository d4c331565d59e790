// What the window tests of whole-pack downloads share: the pack page's
// download button (as page scripts) and the name of a download in progress.

/** The pack page's "Скачать весь пак" button while it can be pressed. */
export const PACK_BUTTON = `return document.querySelector('[data-slot="pack-download"]:not([disabled])')`
/** What that button says. */
export const PACK_BUTTON_TEXT = `return document.querySelector('[data-slot="pack-download"]')?.textContent ?? ''`
/** A file the host is still writing, beside the finished ones. */
export const PART_FILE = /^\.lirvat-[0-9a-f]{16}\.part$/
