// A file the page generates reaches the downloads folder: the pack list's
// CSV export, clicked twice in the real window, leaves two files, the second
// under " (1)" rather than failing on the taken name.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readdir, readFile } from 'node:fs/promises'
import { join } from 'node:path'
import { makeProfile, signedInSession, startDriver, waitFor } from './harness.mjs'
import { callStandin, useStandinAndDisplay } from './standin_api.mjs'

const world = useStandinAndDisplay()
const api = (method, path, body) => callStandin(world.standin, method, path, body)

const CLICK_CSV = `const b = document.querySelector('[data-testid="packs-csv"]');
  if (!b || b.disabled) return false; b.click(); return true`

test('two CSV exports leave two files in the downloads folder', async () => {
  await api('POST', '/__test/reset')
  const profile = await makeProfile()
  const driver = await startDriver({ display: world.display, profile })
  try {
    const tokens = await api('POST', '/api/v1/auth/signin', { email: 'admin@lirvat.test', password: 'admin-pass' })
    const session = await signedInSession(driver, tokens, '/admin/packs')

    const day = new Date().toISOString().slice(0, 10)
    const files = async () => (await readdir(profile.downloads)).filter((f) => !f.endsWith('.wkdownload')).sort()
    await waitFor(() => session.execute(CLICK_CSV), { what: 'the CSV button' })
    await waitFor(async () => (await files()).length === 1, { what: 'the first export' })
    await waitFor(() => session.execute(CLICK_CSV), { what: 'the CSV button again' })
    await waitFor(async () => (await files()).length === 2, { what: 'the second export' })

    assert.deepEqual(await files(), [`packs-${day} (1).csv`, `packs-${day}.csv`])
    const read = () => Promise.all([`packs-${day}.csv`, `packs-${day} (1).csv`].map((f) => readFile(join(profile.downloads, f))))
    await waitFor(async () => {
      const [first, second] = await read()
      return first.length > 0 && first.equals(second)
    }, { what: 'the same bytes in both files' })
    const [first] = await read()
    assert.deepEqual([...first.subarray(0, 3)], [0xef, 0xbb, 0xbf])
    assert.ok(first.toString('utf8').startsWith('\uFEFFid,title,description,created_at,creator\r\n'))
    await session.close()
  } finally {
    await driver.stop()
  }
})
