// The trial run: the script run on a saved page inside a sandboxed frame, entirely in this
// browser (nothing goes to the service), with its returned value, error and console output shown,
// and the returned keys offered as the result fields.

import { $, el } from './dom.js';
import { decodePage, sanitizePage } from './sanitize-page.js';
import { startTrial } from './trial-frame.js';
import { fieldKeys, renderValueTree, treeText } from './value-tree.js';

const DEFAULT_LIMIT = 10;
const MAX_LIMIT = 300;
const MAX_PAGE_BYTES = 64 * 1024 * 1024;
const CONSOLE_SHOWN = 500;

let getScript = () => '';
let useFields = () => {};
// The sample page: { name, size, html, encoding }, and its sanitized parts once made.
let page = null;
let sanitized = null;
let argNames = [];
const argValues = new Map();
let current = null;
let currentKeys = null;
let consoleCount = 0;

/** An argument's typed text as the value the script gets: JSON when it parses, else the text. */
export function parseArgumentValue(text) {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

/** The `args` object from [name, typed text] pairs; blank values are left out. */
export function buildArgs(pairs) {
  const args = {};
  for (const [name, text] of pairs) {
    if (String(text).trim() === '') continue;
    // defineProperty: a name like "__proto__" is an ordinary key here.
    Object.defineProperty(args, name, {
      value: parseArgumentValue(text), enumerable: true, writable: true, configurable: true,
    });
  }
  return args;
}

/** The time limit in seconds from the typed text: whole seconds from 1 to 300, 10 when blank. */
export function limitSeconds(text) {
  const value = Number(String(text).trim());
  if (String(text).trim() === '' || !Number.isFinite(value)) return DEFAULT_LIMIT;
  return Math.min(MAX_LIMIT, Math.max(1, Math.round(value)));
}

/** A size in bytes as a short text. */
export function formatSize(bytes) {
  if (bytes < 1024) return `${bytes} 字节`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}


function setPageInfo(text, failed = false) {
  const info = $('trial-page-info');
  info.textContent = text;
  info.classList.toggle('failed', failed);
}

function describePage() {
  if (!page) {
    setPageInfo('尚未载入页面。');
    return;
  }
  const encoding = page.encoding && page.encoding !== 'utf-8' ? `，编码 ${page.encoding}` : '';
  setPageInfo(`已载入：${page.name}（${formatSize(page.size)}${encoding}）`);
}

function setPage(next) {
  page = next;
  sanitized = null;
  describePage();
}

/** Loads a dropped or picked .html file as the trial page. */
export async function loadTrialPageFile(file) {
  $('trial-panel').scrollIntoView({ block: 'nearest' });
  if (!/\.html?$/i.test(file.name) && file.type !== 'text/html') {
    setPageInfo(`没有载入 ${file.name}：只能载入保存的网页（.html、.htm）。`, true);
    return;
  }
  if (file.size > MAX_PAGE_BYTES) {
    setPageInfo(`没有载入 ${file.name}：文件超过 ${formatSize(MAX_PAGE_BYTES)}。`, true);
    return;
  }
  let decoded;
  try {
    decoded = decodePage(new Uint8Array(await file.arrayBuffer()));
  } catch (err) {
    setPageInfo(`读取文件 ${file.name} 失败：${err.message}`, true);
    return;
  }
  // The pasted text, if any, no longer is the page.
  $('trial-page-text').value = '';
  setPage({ name: file.name, size: file.size, html: decoded.text, encoding: decoded.encoding });
}

function onPasted() {
  const text = $('trial-page-text').value;
  $('trial-page-file').value = '';
  if (text.trim() === '') {
    setPage(null);
    return;
  }
  setPage({ name: '粘贴的 HTML', size: new TextEncoder().encode(text).length, html: text, encoding: '' });
}

function argumentInputs() {
  return [...$('trial-args').querySelectorAll('input[data-name]')];
}

/** The argument names the latest result lists, for one value field each. */
export function setTrialArguments(names) {
  const next = [...new Set((Array.isArray(names) ? names : [])
    .map((n) => (typeof n === 'string' ? n : String(n?.name ?? '')))
    .filter((n) => n !== ''))];
  if (next.length === argNames.length && next.every((n, i) => n === argNames[i])) return;
  const active = document.activeElement;
  const focused = $('trial-args').contains(active) ? active.dataset.name : undefined;
  argNames = next;
  const box = $('trial-args');
  const rows = next.map((name, i) => {
    const row = el('div', undefined, 'field trial-arg');
    const label = el('label');
    label.htmlFor = `trial-arg-${i}`;
    label.append(el('code', name, ''));
    const input = el('input');
    input.type = 'text';
    input.id = `trial-arg-${i}`;
    input.dataset.name = name;
    input.spellcheck = false;
    input.autocomplete = 'off';
    input.value = argValues.get(name) ?? '';
    input.setAttribute('aria-describedby', 'trial-args-hint');
    input.addEventListener('input', () => argValues.set(name, input.value));
    row.append(label, input);
    return row;
  });
  box.replaceChildren(...rows);
  $('trial-args-none').hidden = next.length > 0;
  if (focused !== undefined) argumentInputs().find((input) => input.dataset.name === focused)?.focus();
}

function setStatus(text, state = '') {
  const status = $('trial-status');
  status.textContent = text;
  status.className = `status trial-state ${state}`.trim();
}

function setRunning(running) {
  $('trial-stop').disabled = !running;
  const button = $('trial-run');
  if (running) button.setAttribute('aria-busy', 'true');
  else button.removeAttribute('aria-busy');
}

function clearOutput() {
  $('trial-output').hidden = false;
  $('trial-error').hidden = true;
  $('trial-error-text').textContent = '';
  $('trial-error-place').textContent = '';
  $('trial-value-box').hidden = true;
  $('trial-value').replaceChildren();
  $('trial-console').replaceChildren();
  $('trial-console-none').hidden = false;
  $('trial-console-more').hidden = true;
  $('trial-console-more').textContent = '';
  consoleCount = 0;
  setFieldKeys(null);
}

function setFieldKeys(keys) {
  currentKeys = keys;
  $('trial-use-fields').disabled = !keys;
  $('trial-fields-note').textContent = keys ? `将填入：${keys.join(', ')}` : '';
}

function showError(text, where = '') {
  $('trial-error').hidden = false;
  $('trial-error-text').textContent = text;
  $('trial-error-place').textContent = where;
}

function addConsole(message) {
  consoleCount += 1;
  if (consoleCount > CONSOLE_SHOWN) {
    showMoreConsole(consoleCount - CONSOLE_SHOWN);
    return;
  }
  const level = ['log', 'info', 'warn', 'error', 'debug'].includes(message.level) ? message.level : 'log';
  const parts = Array.isArray(message.parts) ? message.parts : [];
  const li = el('li', undefined, `level-${level}`);
  li.append(el('span', level, 'trial-level'), ' ', el('span', parts.map((p) => treeText(p)).join(' '), 'trial-line'));
  $('trial-console').append(li);
  $('trial-console-none').hidden = true;
}

function showMoreConsole(count) {
  if (!(count > 0)) return;
  const note = $('trial-console-more');
  note.hidden = false;
  note.textContent = `另有 ${count} 条输出未显示。`;
}

function finish(outcome, limit) {
  current = null;
  setRunning(false);
  const dropped = Number(outcome.dropped) || 0;
  if (dropped > 0) showMoreConsole(Math.max(0, consoleCount - CONSOLE_SHOWN) + dropped);
  switch (outcome.kind) {
    case 'result': {
      const ms = Number(outcome.ms);
      setStatus(Number.isFinite(ms) ? `已完成，用时 ${ms} 毫秒` : '已完成', 'done');
      $('trial-value-box').hidden = false;
      $('trial-value').replaceChildren(renderValueTree(outcome.value));
      setFieldKeys(fieldKeys(outcome.value));
      break;
    }
    case 'error': {
      setStatus('出错', 'failed');
      const error = outcome.error && typeof outcome.error === 'object' ? outcome.error : {};
      const name = String(error.name ?? '');
      const message = String(error.message ?? '');
      const line = Number(error.line);
      const column = Number(error.column);
      showError(name ? `${name}: ${message}` : message || '脚本出错',
        Number.isInteger(line) && line > 0
          ? `脚本第 ${line} 行第 ${Number.isInteger(column) && column > 0 ? column : 1} 列` : '');
      break;
    }
    case 'timeout':
      setStatus(`已在 ${limit} 秒时停止`, 'failed');
      showError(`脚本在 ${limit} 秒的时限内没有结束，已停止运行。`);
      break;
    case 'navigated':
      setStatus('出错', 'failed');
      showError('脚本让试运行页面跳转或重新载入了，试运行已停止。试运行只在载入的页面上进行。');
      break;
    default:
      setStatus('已停止');
      break;
  }
}

function stop() {
  current?.stop();
}

function run() {
  const code = getScript();
  if (code.trim() === '') {
    setStatus('脚本为空：请先在上面填写脚本', 'failed');
    return;
  }
  if (!page) {
    setStatus('请先载入示例页面', 'failed');
    $('trial-page-file').focus();
    return;
  }
  // A new run replaces one that is still going.
  if (current) {
    const old = current;
    current = null;
    old.stop();
  }
  const limitField = $('trial-limit');
  const limit = limitSeconds(limitField.value);
  limitField.value = String(limit);
  if (!sanitized) {
    try {
      sanitized = sanitizePage(page.html);
    } catch (err) {
      setStatus('出错', 'failed');
      showError(`无法读取这个页面：${err.message}`);
      return;
    }
  }
  clearOutput();
  setStatus('运行中…', 'running');
  setRunning(true);
  const args = buildArgs(argumentInputs().map((input) => [input.dataset.name, input.value]));
  const trial = startTrial({
    host: $('trial-frame-host'),
    page: sanitized,
    code,
    args,
    limitMs: limit * 1000,
    onConsole: (message) => {
      if (current === trial) addConsole(message);
    },
    onEnd: (outcome) => {
      if (current === trial) finish(outcome, limit);
    },
  });
  current = trial;
}

/** Wires the trial panel; `getScript()` gives the script, `onUseFields(names)` fills 结果字段. */
export function initTrialRun({ getScript: readScript, onUseFields }) {
  getScript = readScript;
  useFields = onUseFields;
  $('trial-page-file').addEventListener('change', (event) => {
    const file = event.target.files?.[0];
    if (file) loadTrialPageFile(file);
  });
  $('trial-page-text').addEventListener('input', onPasted);
  $('trial-run').addEventListener('click', run);
  $('trial-stop').addEventListener('click', stop);
  $('trial-use-fields').addEventListener('click', () => {
    if (!currentKeys) return;
    useFields(currentKeys);
    $('trial-fields-note').textContent = `已填入结果字段：${currentKeys.join(', ')}`;
  });
  $('trial-panel').addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && current) {
      event.preventDefault();
      stop();
    } else if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      // Inside this panel Ctrl+Enter runs the trial, not the conversion.
      event.preventDefault();
      event.stopPropagation();
      run();
    }
  });
  describePage();
  setTrialArguments([]);
  $('trial-args-none').hidden = false;
}
