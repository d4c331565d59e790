// window.__DESKTOP_IPC__: injected at document start into the main frame of
// the app's own pages. The native side fills in the words between at-signs
// per web view: the call token, the call scheme, the hidden global that
// receives callback-channel messages and whether the view is a second page
// window (see bridge_script.cpp).
(() => {
  'use strict';
  const TOKEN = '@TOKEN@';
  // A second window of the app's pages, opened from a link of the first.
  const PAGE_WINDOW = '@PAGE_WINDOW@' === 'true';
  const BASE = '@SCHEME@://localhost/';
  // Held from the start, so later changes to the page's globals cannot
  // redirect the bridge.
  const send = window.fetch.bind(window);
  const encodeText = encodeURIComponent;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const U8 = Uint8Array;
  const isView = ArrayBuffer.isView;
  const getPrototypeOf = Object.getPrototypeOf;
  const ObjectProto = Object.prototype;

  // Callback channels: an object with an onmessage handler travels as a
  // number; the native side's messages come back through the hidden global
  // defined at the end. Ids start at
  // a random point so a message meant for an earlier page never reaches a
  // channel of this one.
  const channels = new Map();
  const channelIds = new WeakMap();
  const seed = new Uint32Array(1);
  crypto.getRandomValues(seed);
  let nextId = seed[0] * 1024 + 1;

  function channelId(channel) {
    let id = channelIds.get(channel);
    if (id === undefined) {
      id = nextId++;
      channelIds.set(channel, id);
      channels.set(id, channel);
    }
    return id;
  }

  function encode(value) {
    if (value === null || typeof value !== 'object') return value;
    if (typeof value.onmessage === 'function') return channelId(value);
    if (Array.isArray(value)) return value.map(encode);
    const proto = getPrototypeOf(value);
    if (proto !== ObjectProto && proto !== null) return value;
    const out = {};
    for (const key of Object.keys(value)) out[key] = encode(value[key]);
    return out;
  }

  function bodyBytes(body) {
    if (body === undefined || body === null) return undefined;
    let bytes;
    if (body instanceof ArrayBuffer) bytes = new U8(body);
    else if (isView(body)) bytes = new U8(body.buffer, body.byteOffset, body.byteLength);
    else throw 'options.body must be a Uint8Array or an ArrayBuffer';
    // A view over part of a larger buffer would carry the whole buffer.
    return bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes : bytes.slice();
  }

  const errorText = (e) => (typeof e === 'string' ? e : String(e && e.message !== undefined ? e.message : e));

  // The outcome a reply carries: 200 carries JSON or raw bytes, anything else
  // the error text. Rejects only when the reply's body could not be read.
  async function outcome(response) {
    if (!response.ok) return { error: await response.text() };
    const type = response.headers.get('content-type') || '';
    if (type.startsWith('application/octet-stream')) return { value: new U8(await response.arrayBuffer()) };
    const text = await response.text();
    try {
      return { value: parse(text) };
    } catch (e) {
      return { error: errorText(e) };
    }
  }

  // A call's answer can be lost on its way to the page (the engine's network
  // process may end under it), and a lost answer looks like a slow one. So a
  // call unanswered for a while is asked after: the host says it is still
  // running (a long download, a folder picker the user is looking at), or
  // gives its answer again, or has no record of it.
  const ASK_AFTER_MS = 10000;
  // Asks in a row that get no answer before the call is given up, and the
  // pause between them (a new network process takes a moment to start).
  const SILENT_ASKS = 5;
  const ASK_AGAIN_MS = 2000;
  const STATE = '__call_state';
  const NO_ANSWER = 'the host did not answer the call';
  const callSeed = new Uint32Array(2);
  crypto.getRandomValues(callSeed);
  let nextCall = 0;
  const newCallId = () => callSeed[0].toString(36) + callSeed[1].toString(36) + '-' + (nextCall++).toString(36);
  const request = { method: 'POST', cache: 'no-store', credentials: 'omit' };

  function askAfter(id) {
    const aborter = new AbortController();
    const timer = setTimeout(() => aborter.abort(), ASK_AFTER_MS);
    const url = BASE + STATE + '?t=' + TOKEN + '&c=' + id;
    return send(url, { ...request, signal: aborter.signal }).finally(() => clearTimeout(timer));
  }

  // Settles once: with the call's own answer, or the one the host gives
  // again when asked, whichever comes first.
  function call(url, init, id) {
    return new Promise((resolve, reject) => {
      let ended = false;
      let timer;
      let silent = 0;
      // The transport's error when the call's own request failed.
      let lost;
      const end = (result) => {
        if (ended) return;
        ended = true;
        clearTimeout(timer);
        if ('error' in result) reject(result.error);
        else resolve(result.value);
      };
      const askLater = (ms) => {
        clearTimeout(timer);
        timer = setTimeout(ask, ms);
      };
      const unanswered = () => {
        if (ended) return;
        if (++silent >= SILENT_ASKS) return end({ error: lost ?? NO_ANSWER });
        askLater(ASK_AGAIN_MS);
      };
      function ask() {
        askAfter(id).then((response) => {
          if (ended) return;
          silent = 0;
          if (response.status === 202) return askLater(ASK_AFTER_MS);
          // No record: the call never reached the host.
          if (response.status === 404 && lost !== undefined) return end({ error: lost });
          outcome(response).then(end, unanswered);
        }, unanswered);
      }
      askLater(ASK_AFTER_MS);
      const lose = (e) => {
        if (ended) return;
        lost = errorText(e);
        askLater(0);
      };
      // A reply whose body breaks off is as lost as one that never came.
      send(url, init).then((response) => outcome(response).then(end, lose), lose);
    });
  }

  function invoke(name, args = {}, options = {}) {
    try {
      if (typeof name !== 'string') throw 'command name must be a string';
      const argsText = stringify(encode(args === undefined || args === null ? {} : args));
      const body = bodyBytes(options && options.body);
      // n: the body's length, so the native side reads it into one buffer.
      const size = body === undefined ? '' : '&n=' + body.byteLength;
      const id = newCallId();
      const url = BASE + encodeText(name) + '?t=' + TOKEN + '&c=' + id + '&a=' + encodeText(argsText) + size;
      return call(url, { ...request, body }, id);
    } catch (e) {
      return Promise.reject(errorText(e));
    }
  }

  Object.defineProperty(window, '@EMIT@', {
    value: (id, message) => {
      const channel = channels.get(id);
      if (channel) channel.onmessage(message);
    },
  });
  Object.defineProperty(window, '__DESKTOP_IPC__', {
    value: Object.freeze({ invoke, pageWindow: PAGE_WINDOW }),
    enumerable: true,
  });
})();
