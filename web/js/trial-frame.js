// The frame a trial run happens in: a fresh <iframe sandbox="allow-scripts"> per run (never
// allow-same-origin, so the frame has an opaque origin and cannot reach this page, its storage or
// the service as this page), whose document is the sanitized sample page under a content
// security policy that refuses every request, plus one runner script that runs the user's script
// and posts back what happened.
//
// Messages from the frame, each { trial: <run id>, kind, ... }:
//   { kind: 'console', level, parts: [tree] }           one console call of the script
//   { kind: 'result', value: tree, ms, dropped }        the returned value
//   { kind: 'error', error: { name, message, line?, column? }, ms?, dropped }
// Trees are value-tree.js's; `dropped` counts console calls past the limit. The page listens only
// to the current run's frame and id; everything it gets is still treated as untrusted data.

import { escapeAttribute } from './dom.js';
import { describeValue } from './value-tree.js';

/** The content security policy of a run's frame: no request at all, only the runner's script. */
export function trialPolicy(nonce) {
  return [
    "default-src 'none'",
    `script-src 'nonce-${nonce}' 'unsafe-eval'`,
    "style-src 'unsafe-inline'",
    'img-src data:',
    'font-src data:',
    'media-src data:',
    "connect-src 'none'",
    "form-action 'none'",
    "base-uri 'none'",
    "frame-src 'none'",
    "worker-src 'none'",
    "object-src 'none'",
    "manifest-src 'none'",
  ].join('; ');
}

// Runs inside the frame, embedded as source text: it may use only its arguments and the frame's
// own globals. `config` is { id, code, args }.
function trialRunner(config, describe) {
  const own = document.currentScript;
  const nonce = own.nonce;
  own.remove();
  const post = (message) => parent.postMessage(message, '*');
  const send = (message) => {
    try {
      post({ ...message, trial: config.id });
    } catch (err) {
      post({ trial: config.id, kind: 'error', error: { name: 'Error', message: `无法送回结果：${err}` } });
    }
  };

  const FILE = 'skill-script.js';
  const PREFIX = '"use strict";';
  const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;

  // The console goes to the page, at most CONSOLE_LIMIT calls; the rest are counted.
  const CONSOLE_LIMIT = 500;
  const CONSOLE_CAPS = { depth: 4, items: 20, keys: 30, string: 2000, nodes: 400 };
  let logged = 0;
  let dropped = 0;
  const log = (level, parts) => {
    if (logged >= CONSOLE_LIMIT) {
      dropped += 1;
      return;
    }
    logged += 1;
    send({ kind: 'console', level, parts: parts.map((part) => describe(part, CONSOLE_CAPS)) });
  };
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    console[level] = (...parts) => log(level, parts);
  }
  console.dir = (...parts) => log('log', parts);
  console.table = (...parts) => log('log', parts);

  // V8 wraps a Function constructor's body in a header of its own ("(async function anonymous(args\n)
  // {\n"); a probe tells how many lines it takes and where the body starts on its first line.
  const probeBox = {};
  new AsyncFunction('args', `${PREFIX}args.e = new Error()\n//# sourceURL=skill-probe.js`)(probeBox);
  const probe = /skill-probe\.js:(\d+):(\d+)/.exec(String(probeBox.e?.stack ?? ''));
  const headerLines = probe ? Number(probe[1]) - 1 : 2;
  const firstShift = probe ? Number(probe[2]) - 1 - 'args.e = '.length : PREFIX.length;

  // A place in the built function as a place in the script ({} when outside it).
  const place = (line, column) => {
    const at = line - headerLines;
    if (!(at >= 1)) return {};
    return { line: at, column: at === 1 ? Math.max(1, column - firstShift) : column };
  };
  const textOf = (value) => {
    try {
      return String(value);
    } catch {
      return '?';
    }
  };
  const errorInfo = (err) => {
    let name = '';
    let message = '';
    let stack = '';
    try {
      if (err !== null && typeof err === 'object') {
        name = textOf(err.name ?? '');
        message = textOf(err.message ?? '');
        stack = textOf(err.stack ?? '');
      } else {
        message = textOf(err);
      }
    } catch {
      message = message || '?';
    }
    const match = /skill-script\.js:(\d+):(\d+)/.exec(stack);
    return { name, message, ...(match ? place(Number(match[1]), Number(match[2])) : {}) };
  };

  // Errors the script leaves uncaught in callbacks are console errors; preventDefault keeps them
  // from being reported as errors of this frame as well.
  let checkingSyntax = null;
  addEventListener('error', (event) => {
    event.preventDefault();
    if (checkingSyntax) {
      checkingSyntax.line = event.lineno;
      checkingSyntax.column = event.colno;
      return;
    }
    const info = errorInfo(event.error ?? event.message);
    const where = info.line ? `（第 ${info.line} 行第 ${info.column} 列）` : '';
    log('error', [`未捕获的错误：${info.name ? `${info.name}: ` : ''}${info.message}${where}`]);
  });
  addEventListener('unhandledrejection', (event) => {
    event.preventDefault();
    log('error', ['未处理的 Promise 拒绝：', event.reason]);
  });

  // Following a link or sending a form would leave the page (and make a request): refused.
  addEventListener('click', (event) => {
    if (event.target?.closest?.('a[href], area[href]')) event.preventDefault();
  }, true);
  addEventListener('submit', (event) => event.preventDefault(), true);

  // The Function constructor's SyntaxError tells no place; the same text in a script element
  // (which defines the function but does not call it) makes the error event tell the line.
  const syntaxPlace = (code) => {
    const wrap = `(async function (args) {${PREFIX}`;
    const found = {};
    checkingSyntax = found;
    try {
      const probeScript = document.createElement('script');
      probeScript.nonce = nonce;
      probeScript.textContent = `${wrap}${code}\n})`;
      document.head.append(probeScript);
      probeScript.remove();
    } catch {
      // Not every engine reports the place; the message alone will do.
    } finally {
      checkingSyntax = null;
    }
    if (!found.line) return {};
    return { line: found.line, column: found.line === 1 ? Math.max(1, found.column - wrap.length) : found.column };
  };

  const run = async () => {
    let fn;
    try {
      fn = new AsyncFunction('args', `${PREFIX}${config.code}\n//# sourceURL=${FILE}`);
    } catch (err) {
      send({ kind: 'error', error: { ...errorInfo(err), ...syntaxPlace(config.code) }, dropped });
      return;
    }
    const started = performance.now();
    let value;
    try {
      value = await fn(config.args);
    } catch (err) {
      send({ kind: 'error', error: errorInfo(err), ms: Math.round(performance.now() - started), dropped });
      return;
    }
    const ms = Math.round(performance.now() - started);
    let tree;
    try {
      tree = describe(value);
    } catch (err) {
      send({ kind: 'error', error: { name: '', message: `无法读取返回值：${textOf(err?.message ?? err)}` }, ms, dropped });
      return;
    }
    send({ kind: 'result', value: tree, ms, dropped });
  };
  // The script runs on the loaded page, as it would after the real page has loaded.
  if (document.readyState === 'complete') run();
  else addEventListener('load', () => run(), { once: true });
}

/** A random token for nonces and run ids. */
export function randomToken() {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

/**
 * The frame's document: `page` is sanitize-page.js's parts, `code` the user's script, `args` the
 * arguments object. The policy comes first in <head> so that it covers everything after it; the
 * runner comes right after it, before the page's own markup can do anything to the parse. The
 * code and arguments are a JSON string literal with every "<" escaped, so no "</script>" or
 * "<!--" in them ends or changes the runner's script element.
 */
export function trialDocument({ page, code, args, id, nonce }) {
  const config = JSON.stringify(JSON.stringify({ id, code, args }))
    .replace(/</g, '\\u003c').replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029');
  const runner = `(${trialRunner})(JSON.parse(${config}), ${describeValue});`;
  return `${page.standards ? '<!doctype html>' : ''}<html${page.htmlAttributes}><head>`
    + `<meta http-equiv="Content-Security-Policy" content="${escapeAttribute(trialPolicy(nonce))}">`
    + `<script nonce="${nonce}">${runner}</script>`
    + `${page.head}</head><body${page.bodyAttributes}>${page.body}</body></html>`;
}

/**
 * Starts a run in a new frame under `host`. `onConsole(message)` gets each console message,
 * `onEnd(outcome)` the end once: a result or error message, or { kind: 'timeout' | 'stopped' |
 * 'navigated' }. Returns { stop() }, which removes the frame (also the end of a timeout).
 */
export function startTrial({ host, page, code, args, limitMs, onConsole, onEnd }) {
  const id = randomToken();
  const nonce = randomToken();
  const frame = document.createElement('iframe');
  // Set before the frame gets its document: the sandbox applies to what is loaded after.
  frame.setAttribute('sandbox', 'allow-scripts');
  frame.className = 'trial-frame';
  frame.title = '试运行页面';
  frame.tabIndex = -1;
  frame.setAttribute('aria-hidden', 'true');
  frame.srcdoc = trialDocument({ page, code, args, id, nonce });

  let ended = false;
  let loads = 0;
  let timer = 0;
  const end = (outcome) => {
    if (ended) return;
    ended = true;
    clearTimeout(timer);
    removeEventListener('message', onMessage);
    frame.remove();
    onEnd(outcome);
  };
  function onMessage(event) {
    if (ended || event.source === null || event.source !== frame.contentWindow) return;
    const data = event.data;
    if (data === null || typeof data !== 'object' || data.trial !== id) return;
    if (data.kind === 'console') onConsole(data);
    else if (data.kind === 'result' || data.kind === 'error') end(data);
  }
  // The first load is the sample page; another one means the script navigated the frame away.
  frame.addEventListener('load', () => {
    loads += 1;
    if (loads > 1) end({ kind: 'navigated' });
  });
  addEventListener('message', onMessage);
  host.append(frame);
  timer = setTimeout(() => end({ kind: 'timeout' }), limitMs);
  return { stop: () => end({ kind: 'stopped' }) };
}
