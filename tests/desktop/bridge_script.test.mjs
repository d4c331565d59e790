// The injected bridge script on its own, against a recording fetch: how calls
// are encoded (name, token, arguments, channels, body) and how replies settle.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

const sourceDir = process.env.LIRVAT_SOURCE_DIR ?? join(import.meta.dirname, '..', '..');
const source = readFileSync(join(sourceDir, 'src', 'shell', 'bridge.js'), 'utf8')
  .replaceAll('@TOKEN@', 'tok3n')
  .replaceAll('@SCHEME@', 'lirvat-ipc')
  .replaceAll('@EMIT@', '__emit_test')
  .replaceAll('@PAGE_WINDOW@', 'false')
  // A call is asked after sooner than in the app, so the tests of a lost answer run quickly.
  .replace('const ASK_AFTER_MS = 10000', 'const ASK_AFTER_MS = 40')
  .replace('const ASK_AGAIN_MS = 2000', 'const ASK_AGAIN_MS = 10');

// A page with the bridge injected; `answer(request)` plays the native side.
function page(answer = () => new Response('null', { headers: { 'content-type': 'application/json' } })) {
  const requests = [];
  const window = {
    fetch: async (url, init) => {
      const body = init.body === undefined ? undefined : new Uint8Array(init.body.buffer.slice(0));
      const request = { url: new URL(url), init, body };
      requests.push(request);
      return answer(request);
    },
  };
  // The page's own realm: the script sees `window` and the usual globals.
  new Function('window', source)(window);
  return { ipc: window.__DESKTOP_IPC__, window, requests };
}

const args = (request) => JSON.parse(request.url.searchParams.get('a'));

test('a call is a POST to the call scheme with name, token and arguments', async () => {
  const { ipc, requests } = page();
  await ipc.invoke('write_audio_metadata', { filePath: '/a b/ü.wav', title: 'x&y=z' });
  const [request] = requests;
  assert.equal(request.url.protocol, 'lirvat-ipc:');
  assert.equal(request.url.host, 'localhost');
  assert.equal(decodeURIComponent(request.url.pathname.slice(1)), 'write_audio_metadata');
  assert.equal(request.url.searchParams.get('t'), 'tok3n');
  assert.deepEqual(args(request), { filePath: '/a b/ü.wav', title: 'x&y=z' });
  assert.equal(request.init.method, 'POST');
  assert.equal(request.body, undefined);
});

test('absent and null arguments travel as an empty object', async () => {
  const { ipc, requests } = page();
  await ipc.invoke('clear_temp_cache');
  await ipc.invoke('clear_temp_cache', null);
  assert.deepEqual(requests.map(args), [{}, {}]);
});

test('the body carries exactly the bytes of the view it is given', async () => {
  const { ipc, requests } = page();
  const all = Uint8Array.from({ length: 256 }, (_, i) => i);
  const cases = [
    [all, all],
    [all.buffer, all],
    [all.subarray(10, 20), all.slice(10, 20)],
    [new DataView(all.buffer, 250, 6), all.slice(250, 256)],
    [new Uint8Array(0), new Uint8Array(0)],
  ];
  for (const [body] of cases) await ipc.invoke('writeFileBytes', { path: '/tmp/x' }, { body });
  cases.forEach(([, expected], i) => assert.deepEqual(requests[i].body, expected, `case ${i}`));
});

test('replies settle by status and type', async () => {
  const replies = {
    json: () => new Response('{"a":[1,"b"]}', { headers: { 'content-type': 'application/json' } }),
    text: () => new Response('"/saved/a.wav"', { headers: { 'content-type': 'application/json' } }),
    null: () => new Response('null', { headers: { 'content-type': 'application/json' } }),
    bytes: () => new Response(new Uint8Array([0, 255, 7]), { headers: { 'content-type': 'application/octet-stream' } }),
    error: () => new Response('forbidden path: /etc', { status: 400, headers: { 'content-type': 'text/plain' } }),
    network: () => Promise.reject(new TypeError('Load failed')),
    __call_state: () => new Response('no record', { status: 404 }),
  };
  const { ipc } = page((request) => replies[decodeURIComponent(request.url.pathname.slice(1))]());
  assert.deepEqual(await ipc.invoke('json'), { a: [1, 'b'] });
  assert.equal(await ipc.invoke('text'), '/saved/a.wav');
  assert.equal(await ipc.invoke('null'), null);
  const bytes = await ipc.invoke('bytes');
  assert.ok(bytes instanceof Uint8Array);
  assert.deepEqual([...bytes], [0, 255, 7]);
  // Rejections are the error text itself, a string.
  await assert.rejects(ipc.invoke('error'), (e) => e === 'forbidden path: /etc');
  await assert.rejects(ipc.invoke('network'), (e) => e === 'Load failed');
});

test('bad calls reject with a text and send nothing', async () => {
  const { ipc, requests } = page();
  await assert.rejects(ipc.invoke(42), (e) => typeof e === 'string');
  await assert.rejects(ipc.invoke('writeFileBytes', { path: '/x' }, { body: 'text' }), (e) => typeof e === 'string');
  await assert.rejects(ipc.invoke('\ud800'), (e) => typeof e === 'string');
  assert.equal(requests.length, 0);
});

test('channels travel as ids and receive what the native side emits', async () => {
  const { ipc, window, requests } = page();
  const got = [];
  class Channel {
    constructor(onmessage) {
      this.onmessage = onmessage;
    }
  }
  const progress = new Channel((m) => got.push(['progress', m]));
  const drag = { onmessage: (m) => got.push(['drag', m]) };
  await ipc.invoke('downloadAndInstallUpdate', { rid: 3, onEvent: progress });
  await ipc.invoke('startFileDrag', { items: ['/a.wav'], options: { channels: [drag] } });
  await ipc.invoke('again', { onEvent: progress });

  const [first, second, third] = requests.map(args);
  assert.equal(first.rid, 3);
  assert.ok(Number.isSafeInteger(first.onEvent));
  const dragId = second.options.channels[0];
  assert.ok(Number.isSafeInteger(dragId) && dragId !== first.onEvent);
  assert.equal(third.onEvent, first.onEvent, 'one channel keeps its id');

  window.__emit_test(first.onEvent, { event: 'Progress', data: { chunkLength: 10 } });
  window.__emit_test(dragId, 'Dropped');
  window.__emit_test(first.onEvent + 999, 'nobody');
  assert.deepEqual(got, [
    ['progress', { event: 'Progress', data: { chunkLength: 10 } }],
    ['drag', 'Dropped'],
  ]);
});

test('the bridge object cannot be replaced or changed', () => {
  const { ipc, window } = page();
  assert.ok(Object.isFrozen(ipc));
  assert.throws(() => {
    'use strict';
    window.__DESKTOP_IPC__ = {};
  });
  assert.equal(window.__DESKTOP_IPC__, ipc);
});

test('later changes to the page globals do not redirect calls', async () => {
  const { ipc, window, requests } = page();
  window.fetch = () => assert.fail('the page fetch was used');
  await ipc.invoke('appCacheDir');
  assert.equal(requests.length, 1);
});

const json = (value, status = 200) =>
  new Response(JSON.stringify(value), { status, headers: { 'content-type': 'application/json' } });
const text = (value, status) => new Response(value, { status, headers: { 'content-type': 'text/plain' } });
const never = () => new Promise(() => {});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A reply whose status came and whose body breaks off. */
function brokenBody() {
  const body = new ReadableStream({ pull: (c) => c.error(new TypeError('Load failed')) });
  return new Response(body, { headers: { 'content-type': 'application/json' } });
}

test('a call whose answer is lost is asked after, and settles with what the host says of it', async () => {
  const cases = [
    {
      name: 'the answer never came; the host gives it again',
      call: never,
      states: [() => json('/saved/a.wav')],
      settles: { value: '/saved/a.wav' },
    },
    {
      name: 'still running when asked, then its own answer',
      call: async () => (await sleep(150), json(null)),
      states: [() => text('', 202)],
      settles: { value: null },
    },
    {
      name: 'the request failed in transport after the host carried it out',
      call: () => Promise.reject(new TypeError('Load failed')),
      states: [() => text('id3 write failed: disk full', 400)],
      settles: { error: 'id3 write failed: disk full' },
    },
    {
      name: 'the request failed in transport and never reached the host',
      call: () => Promise.reject(new TypeError('Load failed')),
      states: [() => text('no record', 404)],
      settles: { error: 'Load failed' },
    },
    {
      name: 'the reply broke off in its body; the host gives it again',
      call: async () => brokenBody(),
      states: [() => json({ ok: 1 })],
      settles: { value: { ok: 1 } },
    },
    {
      name: 'the host kept no answer this large',
      call: never,
      states: [() => text('the answer to this call was lost', 410)],
      settles: { error: 'the answer to this call was lost' },
    },
    {
      name: 'the host does not answer the asking either',
      call: never,
      states: [never, () => Promise.reject(new TypeError('Load failed'))],
      settles: { error: 'the host did not answer the call' },
    },
    {
      name: 'one ask lost, the next answered',
      call: never,
      states: [() => Promise.reject(new TypeError('Load failed')), () => json(7)],
      settles: { value: 7 },
    },
  ];
  for (const c of cases) {
    let asked = 0;
    const { ipc, requests } = page((request) => {
      const name = decodeURIComponent(request.url.pathname.slice(1));
      if (name !== '__call_state') return c.call();
      const answer = c.states[Math.min(asked++, c.states.length - 1)];
      // An ask that hangs is cut off by the bridge itself.
      return answer === never ? new Promise((_, reject) => request.init.signal.addEventListener('abort', () => reject(new Error('aborted')))) : answer();
    });
    const settled = await ipc.invoke('write_audio_metadata', { filePath: '/a.wav' }).then(
      (value) => ({ value }),
      (error) => ({ error }),
    );
    assert.deepEqual(settled, c.settles, c.name);
    const [first, ...asks] = requests;
    const id = first.url.searchParams.get('c');
    assert.match(id, /^[0-9a-z]+-[0-9a-z]+$/, c.name);
    assert.ok(asks.length > 0, c.name);
    for (const ask of asks) {
      assert.equal(ask.url.searchParams.get('c'), id, c.name);
      assert.equal(ask.url.searchParams.get('t'), 'tok3n', c.name);
      assert.equal(ask.init.method, 'POST', c.name);
    }
  }
});

test('each call has an id of its own, and an answered call is not asked after', async () => {
  const { ipc, requests } = page();
  await Promise.all([ipc.invoke('a'), ipc.invoke('b')]);
  await sleep(100);
  const ids = requests.map((r) => r.url.searchParams.get('c'));
  assert.equal(requests.length, 2);
  assert.notEqual(ids[0], ids[1]);
});
