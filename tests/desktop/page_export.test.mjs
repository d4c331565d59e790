// A file the page generates reaches the downloads folder: the pack list's
// CSV export, clicked twice in the real window, leaves two files, the second
// under " (1)" rather than failing on the taken name; a link at the name is
// left alone, a name too long or holding control characters is saved cut and
// cleaned, and a save that fails is reported in the window. The private
// folder of a save cut short by an exit is removed at the next start.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn, spawnSync } from 'node:child_process'
import { chown, lstat, lutimes, mkdir, readdir, readFile, rm, symlink, utimes, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { exists, makeProfile, signedInSession, startDriver, waitFor, waitForPage, waitForWindow } from './harness.mjs'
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

/** Saves `bytes` from the page under the suggested `name`, as the exports do. */
const SAVE_FROM_PAGE = `const a = document.createElement('a');
  a.download = arguments[0];
  a.href = URL.createObjectURL(new Blob([arguments[1]], { type: 'text/csv' }));
  document.body.append(a); a.click(); a.remove(); return true`

test('a link in the downloads folder is never written through, and odd names are saved cut and cleaned', async () => {
  await api('POST', '/__test/reset')
  const profile = await makeProfile()
  const outside = join(profile.root, 'outside')
  await mkdir(outside)
  const day = new Date().toISOString().slice(0, 10)
  // A dangling link where the export would go, pointing out of the folder.
  await symlink(join(outside, 'planted.csv'), join(profile.downloads, `packs-${day}.csv`))
  const driver = await startDriver({ display: world.display, profile })
  try {
    const tokens = await api('POST', '/api/v1/auth/signin', { email: 'admin@lirvat.test', password: 'admin-pass' })
    const session = await signedInSession(driver, tokens, '/admin/packs')
    await waitFor(() => session.execute(CLICK_CSV), { what: 'the CSV button' })
    const saved = join(profile.downloads, `packs-${day} (1).csv`)
    await waitFor(() => exists(saved), { what: 'the export beside the link' })
    assert.ok((await lstat(join(profile.downloads, `packs-${day}.csv`))).isSymbolicLink())
    assert.deepEqual(await readdir(outside), [])

    // A line break, a carriage return, and a name too long for the file
    // system's 255 bytes: cleaned, and cut at a character boundary.
    await session.execute(SAVE_FROM_PAGE, 'cr\rname.csv', 'a,b\r\n')
    await session.execute(SAVE_FROM_PAGE, `line\nbreak ${'я'.repeat(200)}.csv`, 'c,d\r\n')
    const cleaned = join(profile.downloads, 'cr_name.csv')
    const cut = join(profile.downloads, `line_break ${'я'.repeat(120)}.csv`)
    await waitFor(async () => (await exists(cleaned)) && (await exists(cut)), { what: 'the odd names saved' })
    assert.equal(await readFile(cleaned, 'utf8'), 'a,b\r\n')
    assert.equal(await readFile(cut, 'utf8'), 'c,d\r\n')

    // Going to a file the page made saves it rather than showing it in place
    // of the page, which the window could not return from.
    const before = await readdir(profile.downloads)
    await session.execute(`location.href = URL.createObjectURL(new Blob(['e,f'], { type: 'text/plain' })); return true`)
    const [opened] = await waitFor(async () => {
      const added = (await readdir(profile.downloads)).filter((f) => !before.includes(f))
      return added.length ? added : null
    }, { what: 'the opened file saved' })
    assert.equal(await readFile(join(profile.downloads, opened), 'utf8'), 'e,f')
    assert.equal(await session.execute('return location.pathname'), '/admin/packs')
    await session.close()
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})

test('a save that fails says so in the window', async () => {
  const profile = await makeProfile()
  // The downloads folder is a file: nothing can be saved there.
  await rm(profile.downloads, { recursive: true })
  await writeFile(profile.downloads, '')
  const driver = await startDriver({ display: world.display, profile })
  try {
    const session = await driver.newSession()
    await waitForPage(session)
    await session.execute(SAVE_FROM_PAGE, 'export.csv', 'a,b\r\n')
    await waitForWindow(world.display, { title: 'Файл не сохранён', timeoutMs: 15000 })
    await session.close()
  } finally {
    await driver.stop()
    await profile.cleanup()
  }
})

test("the folders of saves cut short are removed at the next save, and nothing else", async () => {
  const profile = await makeProfile()
  const hoursAgo = new Date(Date.now() - 2 * 3600 * 1000)
  const folder = async (name, { age = hoursAgo, owner } = {}) => {
    const path = join(profile.tmp, name)
    await mkdir(path)
    await writeFile(join(path, 'file'), 'a,b')
    if (owner !== undefined) await chown(path, owner, owner)
    await utimes(path, age, age)
    return path
  }
  const left = await folder('lirvat-save-Ab12Cd')
  const kept = {
    'a name not of ours': await folder('lirvat-save-Ab12C'),
    'a save in progress (locked)': await folder('lirvat-save-Ef34Gh'),
    'one just made': await folder('lirvat-save-Ij56Kl', { age: new Date() }),
  }
  if (process.getuid() === 0) kept["another user's"] = await folder('lirvat-save-Mn78Op', { owner: 65534 })
  const target = await folder('outside')
  kept['a link to a folder'] = join(profile.tmp, 'lirvat-save-Qr90St')
  await symlink(target, kept['a link to a folder'])
  await lutimes(kept['a link to a folder'], hoursAgo, hoursAgo)
  const holder = spawn('flock', [kept['a save in progress (locked)'], 'sleep', '60'], { stdio: 'ignore' })
  let driver
  try {
    await waitFor(() => spawnSync('flock', ['-n', kept['a save in progress (locked)'], 'true']).status !== 0, {
      what: 'the save in progress holding its folder',
    })
    driver = await startDriver({ display: world.display, profile })
    const session = await driver.newSession()
    await waitForPage(session)
    await session.execute(SAVE_FROM_PAGE, 'export.csv', 'a,b\r\n')
    await waitFor(() => exists(join(profile.downloads, 'export.csv')), { what: 'the export saved' })
    assert.ok(!(await exists(left)), 'the leftover folder removed')
    for (const [what, path] of Object.entries(kept)) assert.ok(await exists(join(path, 'file')), what)
    assert.ok(await exists(join(target, 'file')))
    await session.close()
  } finally {
    holder.kill()
    await driver?.stop()
    await profile.cleanup()
  }
})
