// The page's command bridge in the real app, driven by WebKitWebDriver:
// bytes through the file operations, refusals, parallel commands, and pages
// of other origins.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { mkdir, readFile, symlink, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { exists, paths, startWindowSession, waitFor, waitForPage } from './harness.mjs'

let run, profile, session

before(async () => {
  run = await startWindowSession({ wm: false })
  ;({ profile, session } = run)
})

after(() => run?.stop())

// One call through the page's bridge: { ok: value } or { err: text }.
async function invoke(name, args) {
  return session.executeAsync(
    `const [name, args, done] = arguments;
     window.__DESKTOP_IPC__.invoke(name, args).then((ok) => done({ ok }), (err) => done({ err }));`,
    name,
    args,
  )
}

// A local server answering through `handle(req, res)`; requests are recorded.
async function serve(handle) {
  const requests = []
  const server = createServer((req, res) => {
    requests.push(req.url)
    handle(req, res)
  })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  return { url: `http://127.0.0.1:${server.address().port}`, requests, close: () => server.close() }
}

test('the main frame of the app page has the bridge, and it answers', async () => {
  const shape = await session.execute(
    `const ipc = window.__DESKTOP_IPC__;
     return { invoke: typeof ipc.invoke, frozen: Object.isFrozen(ipc) };`,
  )
  assert.deepEqual(shape, { invoke: 'function', frozen: true })
  const settings = JSON.parse(await readFile(join(paths.sourceDir, 'configuration', 'settings.json'), 'utf8'))
  assert.deepEqual(await invoke('appCacheDir', {}), { ok: join(profile.cacheHome, settings.identifier) })
  assert.deepEqual(await invoke('joinPath', { parts: [profile.home, 'a', 'b.png'] }), {
    ok: join(profile.home, 'a', 'b.png'),
  })
})

test('all 256 byte values survive writeFileBytes and readFileBytes exactly', async () => {
  const file = join(profile.downloads, 'bytes.bin')
  const result = await session.executeAsync(
    `const [file, done] = arguments;
     const ipc = window.__DESKTOP_IPC__;
     const all = new Uint8Array(512);
     for (let i = 0; i < 512; i++) all[i] = (i * 7) % 256;   // every value, twice, out of order
     (async () => {
       await ipc.invoke('writeFileBytes', { path: file }, { body: all });
       const back = await ipc.invoke('readFileBytes', { path: file });
       return { isBytes: back instanceof Uint8Array, back: Array.from(back) };
     })().then(done, (err) => done({ err }));`,
    file,
  )
  const expected = Array.from({ length: 512 }, (_, i) => (i * 7) % 256)
  assert.equal(result.err, undefined)
  assert.equal(result.isBytes, true)
  assert.deepEqual(result.back, expected)
  assert.deepEqual([...(await readFile(file))], expected)
})

test('a body of tens of megabytes crosses both ways intact', async (t) => {
  const file = join(profile.downloads, 'large.bin')
  const size = 24 * 1024 * 1024
  const result = await session.executeAsync(
    `const [file, size, done] = arguments;
     const ipc = window.__DESKTOP_IPC__;
     const body = new Uint8Array(size);
     for (let i = 0; i < size; i++) body[i] = (i ^ (i >>> 11)) & 255;
     (async () => {
       let start = performance.now();
       await ipc.invoke('writeFileBytes', { path: file }, { body });
       const writeMs = performance.now() - start;
       start = performance.now();
       const back = await ipc.invoke('readFileBytes', { path: file });
       const readMs = performance.now() - start;
       let same = back.length === size;
       for (let i = 0; same && i < size; i++) same = back[i] === body[i];
       return { same, writeMs, readMs };
     })().then(done, (err) => done({ err }));`,
    file,
    size,
  )
  assert.equal(result.err, undefined)
  assert.equal(result.same, true)
  const rate = (ms) => `${((size / 1048576) / (ms / 1000)).toFixed(0)} MB/s`
  t.diagnostic(`24 MiB: write ${Math.round(result.writeMs)} ms (${rate(result.writeMs)}), read ${Math.round(result.readMs)} ms (${rate(result.readMs)})`)
  const onDisk = await readFile(file)
  assert.equal(onDisk.length, size)
  assert.equal(onDisk[size - 1], ((size - 1) ^ ((size - 1) >>> 11)) & 255)
})

test('refusals come back as the error text and change nothing', async () => {
  const secret = join(profile.root, 'secret.txt')
  await writeFile(secret, 'secret')
  await symlink(profile.root, join(profile.home, 'way-out'))
  const cases = [
    ['readFileBytes', { path: secret }, `forbidden path: ${secret}`],
    ['readFileBytes', { path: `${profile.home}/../secret.txt` }, `forbidden path: ${profile.home}/../secret.txt`],
    ['readFileBytes', { path: `${profile.home}/way-out/secret.txt` }, `forbidden path: ${profile.home}/way-out/secret.txt`],
    ['writeFileBytes', { path: join(profile.root, 'planted.txt') }, `forbidden path: ${join(profile.root, 'planted.txt')}`],
    ['makeDir', { path: join(profile.root, 'planted'), recursive: true }, `forbidden path: ${join(profile.root, 'planted')}`],
    ['pathExists', { path: `${profile.home}/a\u0000b` }, 'argument holds a NUL character'],
    ['openExternal', { url: 'file:///etc/passwd' }, 'Not allowed to open url file:///etc/passwd'],
    ['openExternal', { url: 'javascript:alert(1)' }, 'Not allowed to open url javascript:alert(1)'],
    ['httpFetch', { url: 'https://lirvat.ru/api/v1/' }, 'url not allowed on the configured scope: https://lirvat.ru/api/v1/'],
    ['readClipboardText', {}, 'Command readClipboardText not allowed by ACL'],
    ['Download_file', {}, 'Command Download_file not found'],
    ['download_file ', {}, 'Command download_file  not found'],
    ['a%41 b/c?d', {}, 'Command a%41 b/c?d not found'],
    ['download_file\u0000', {}, 'argument holds a NUL character'],
    ['download_file', { filename: 'a.wav' }, 'invalid args `url` for command `download_file`: command download_file missing required key url'],
  ]
  for (const [name, args, text] of cases) assert.deepEqual(await invoke(name, args), { err: text }, name)
  assert.equal(await exists(join(profile.root, 'planted.txt')), false)
  assert.equal(await exists(join(profile.root, 'planted')), false)
})

test('two overlapping commands run at the same time', async () => {
  // Each download is held until both requests have arrived: run one after
  // the other, neither would finish.
  const held = []
  let bothArrived = false
  let gaveUp = false
  const server = await serve((req, res) => {
    held.push(res)
    if (held.length === 2 && !gaveUp) {
      bothArrived = true
      for (const r of held) r.end('RIFF-audio-bytes')
    }
    if (gaveUp) res.end('late')
  })
  // Never hang: answer whatever is held, and let the check fail.
  const fallback = setTimeout(() => {
    gaveUp = true
    held.forEach((r) => r.end('late'))
  }, 15000)
  try {
    const folder = join(profile.downloads, 'parallel')
    const results = await session.executeAsync(
      `const [base, folder, done] = arguments;
       const ipc = window.__DESKTOP_IPC__;
       const call = (name) => ipc.invoke('download_file', { url: base + '/' + name, filename: name, destFolder: folder })
         .then((ok) => ({ ok }), (err) => ({ err }));
       Promise.all([call('one.wav'), call('two.wav')]).then(done);`,
      server.url,
      folder,
    )
    assert.equal(bothArrived, true)
    assert.deepEqual(results, [{ ok: join(folder, 'one.wav') }, { ok: join(folder, 'two.wav') }])
    assert.equal(await readFile(join(folder, 'two.wav'), 'utf8'), 'RIFF-audio-bytes')
  } finally {
    clearTimeout(fallback)
    server.close()
  }
})

test('a call without the bridge, or from a frame of another origin, runs nothing', async () => {
  const marker = (name) => join(profile.downloads, name)
  const remote = await serve((req, res) => {
    // Were this frame ever loaded, it would try the bridge and the call
    // scheme, and tell the server what it found.
    res.setHeader('content-type', 'text/html')
    res.end(`<script>
      const report = (what) => fetch('/report?' + what);
      report('bridge=' + typeof window.__DESKTOP_IPC__);
      fetch('lirvat-ipc://localhost/makeDir?t=x&a=' + encodeURIComponent(JSON.stringify({ path: ${JSON.stringify(marker('from-remote'))}, recursive: true })), { method: 'POST' })
        .then((r) => report('status=' + r.status), (e) => report('failed'));
    </script>`)
  })
  try {
    const seen = await session.executeAsync(
      `const [remoteUrl, sandboxTarget, forgedTarget, done] = arguments;
       const call = (target) => 'lirvat-ipc://localhost/makeDir?t=forged&a=' +
         encodeURIComponent(JSON.stringify({ path: target, recursive: true }));
       const out = {};
       // A sandboxed frame (an origin of its own): no bridge, and a direct call fails.
       const answers = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data), { once: true }));
       const frame = document.createElement('iframe');
       frame.sandbox = 'allow-scripts';
       frame.srcdoc = '<script>' +
         'fetch(' + JSON.stringify(call(sandboxTarget)) + ', { method: "POST" })' +
         '.then((r) => r.text().then((t) => "answered " + r.status + " " + t), (e) => "failed")' +
         '.then((result) => parent.postMessage({ bridge: typeof window.__DESKTOP_IPC__, result }, "*"));' +
         '</scr' + 'ipt>';
       document.body.appendChild(frame);
       // A frame of a remote origin.
       const remoteFrame = document.createElement('iframe');
       remoteFrame.src = remoteUrl + '/frame';
       document.body.appendChild(remoteFrame);
       (async () => {
         out.sandboxed = await answers;
         // The main frame itself, without the bridge's token.
         const forged = await fetch(call(forgedTarget), { method: 'POST' });
         out.forged = forged.status + ' ' + await forged.text();
         return out;
       })().then(done, (err) => done({ err: String(err) }));`,
      remote.url,
      marker('from-sandbox'),
      marker('from-forged'),
    )
    assert.equal(seen.sandboxed.bridge, 'undefined')
    assert.doesNotMatch(seen.sandboxed.result, /^answered 200/)
    assert.equal(seen.forged, '400 Command makeDir not allowed by ACL')
    // Give a remote frame time to load, were it allowed to.
    await new Promise((r) => setTimeout(r, 1000))
    for (const url of remote.requests.filter((u) => u.startsWith('/report'))) {
      assert.doesNotMatch(url, /bridge=object|status=200/)
    }
    for (const name of ['from-sandbox', 'from-forged', 'from-remote']) {
      assert.equal(await exists(marker(name)), false, name)
    }
  } finally {
    remote.close()
  }
})

test('the view does not leave the app origin', async () => {
  const remote = await serve((req, res) => res.end('<p>remote</p>'))
  try {
    // A refused navigation never loads: do not wait long for it.
    await session.command('POST', '/timeouts', { pageLoad: 3000 })
    await session.navigate(`${remote.url}/page`).catch(() => {})
    await session.execute(`window.location.href = arguments[0]`, `${remote.url}/scripted`)
    await new Promise((r) => setTimeout(r, 500))
    await waitForPage(session)
    assert.match(await session.currentUrl(), /^lirvat:\/\/localhost\//)
    assert.deepEqual(remote.requests, [])
    assert.equal(await session.execute('return typeof window.__DESKTOP_IPC__'), 'object')
  } finally {
    remote.close()
  }
})
