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

  // 200 carries JSON or raw bytes; anything else carries the error text.
  async function settle(response) {
    if (!response.ok) throw await response.text();
    const type = response.headers.get('content-type') || '';
    if (type.startsWith('application/octet-stream')) return new U8(await response.arrayBuffer());
    return parse(await response.text());
  }

  function invoke(name, args = {}, options = {}) {
    try {
      if (typeof name !== 'string') throw 'command name must be a string';
      const argsText = stringify(encode(args === undefined || args === null ? {} : args));
      const body = bodyBytes(options && options.body);
      // n: the body's length, so the native side reads it into one buffer.
      const size = body === undefined ? '' : '&n=' + body.byteLength;
      const url = BASE + encodeText(name) + '?t=' + TOKEN + '&a=' + encodeText(argsText) + size;
      return send(url, { method: 'POST', body, cache: 'no-store', credentials: 'omit' }).then(settle, (e) => {
        throw errorText(e);
      });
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
