// The updater against a hostile local feed in the real window: a manifest
// nested tens of thousands of levels deep answers the page's check with an
// error and the app lives on; a feed that stalls answers it once the
// no-progress limit (short in the test build) has passed.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { makeProfile, startDisplay, startDriver, waitForPage } from './harness.mjs'

const DEEP = '['.repeat(60000) + ']'.repeat(60000)
let display, profile, driver, feed
let answer = 'deep'
const held = []

before(async () => {
  feed = createServer((req, res) => {
    if (answer === 'deep') return res.writeHead(200, { 'Content-Type': 'application/json' }).end(DEEP)
    held.push(res) // stalls: the head never comes
  })
  await new Promise((r) => feed.listen(0, '127.0.0.1', r))
  display = await startDisplay({ wm: false })
  profile = await makeProfile()
  driver = await startDriver({ display, profile })
})
after(async () => {
  await driver?.stop()
  await display?.stop()
  await profile?.cleanup()
  for (const res of held) res.socket?.destroy()
  feed?.close()
})

async function invoke(session, name, args = {}) {
  return session.executeAsync(
    `const [name, args, done] = arguments;
     window.__DESKTOP_IPC__.invoke(name, args).then((ok) => done({ ok }), (err) => done({ err: String(err) }));`,
    name,
    args,
  )
}

test('a deep manifest fails the check and a stalled feed answers within the limit', async () => {
  const url = `http://127.0.0.1:${feed.address().port}/updates/{{target}}/{{arch}}/{{current_version}}`
  // The page checks for updates as it starts, against the deep manifest too.
  const session = await driver.newSession({ args: [`--update-feed=${url}`, '--updater-stall-seconds=2'] })
  await waitForPage(session)

  assert.deepEqual(await invoke(session, 'checkForUpdate'), {
    err: 'parse error: the update manifest is nested deeper than 64 levels',
  })
  assert.deepEqual(await invoke(session, 'osType'), { ok: 'linux' })

  answer = 'stall'
  const stalled = await invoke(session, 'checkForUpdate')
  assert.match(stalled.err ?? '', /^Timeout was reached/)
  assert.ok(held.length > 0, 'the check reached the stalling feed')
  assert.deepEqual(await invoke(session, 'osType'), { ok: 'linux' })
  await session.close()
})
