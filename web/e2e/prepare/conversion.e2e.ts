// Audio and cover preparation with Chromium's own decoder and canvas, on a
// page of the built app; the desktop window runs the same script.
import { afterAll, beforeAll, test } from 'vitest'
import { useAppBrowser } from '../support/harness'
// @ts-expect-error plain JS module without types
import { startProbeServer } from '../support/probeServer.mjs'
import type { ConversionReport } from './conversionProbe'
// @ts-expect-error plain JS module without types
import { expectConversion } from './expectConversion.mjs'

const openApp = useAppBrowser()
let probe: { url: string; close(): Promise<void> }

beforeAll(async () => {
  probe = await startProbeServer('e2e/prepare/conversionProbe.ts')
})
afterAll(() => probe?.close())

test('a 48 kHz 24-bit WAV comes back as 16-bit 44.1 kHz PCM and pictures become fitted WebP', async () => {
  const { page } = await openApp('/')
  // A text, so the test runner leaves the page's import alone.
  const report = (await page.evaluate(
    `import(${JSON.stringify(probe.url)}).then((probe) => probe.runConversionProbe())`,
  )) as ConversionReport
  expectConversion(report)
})
