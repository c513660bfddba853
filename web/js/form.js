// Form state: the convert payload, remembering the fields between visits, the argument rows.

import { $ } from './dom.js';

const STORAGE_KEY = 'skill-convertor.form';
// A script longer than this is not remembered: local storage is small and slow to write.
export const MAX_STORED_SCRIPT_BYTES = 256 * 1024;
// The form is written to local storage at most this often.
const SAVE_INTERVAL_MS = 1000;

// Every remembered field; the API key (#ai-api-key) is deliberately absent, and so is
// #use-ai, whose remembered value is the user's own choice (see useAiChoice).
const STORED_FIELDS = [
  'script', 'script-path', 'skill-name', 'skill-domain', 'skill-use-case', 'tool-name',
  'tool-description', 'arg-spec', 'artifact-fields', 'preferred-mode', 'skill-root',
  'write', 'ai-base-url', 'ai-model', 'ai-timeout',
];

// Request members read from single-line inputs, sent trimmed.
const TEXT_MEMBERS = {
  skill_name: 'skill-name',
  skill_domain: 'skill-domain',
  skill_use_case: 'skill-use-case',
  tool_name: 'tool-name',
  tool_description: 'tool-description',
  skill_root: 'skill-root',
};

/** The UTF-8 size of `text`, counted only as far as `limit` needs: true when it is over. */
export function overBytes(text, limit) {
  if (text.length > limit) return true;
  if (text.length * 3 <= limit) return false;
  return new TextEncoder().encode(text).length > limit;
}

let useAiChoice = null;
let moreOpen = false;
let saveTimer = 0;
let lastSave = 0;

/** The user's own choice for #use-ai (true, false), or null while they have not made one. */
export function aiChoice() {
  return useAiChoice;
}

/** Records a choice the user made by ticking or clearing #use-ai. */
export function setAiChoice(value) {
  useAiChoice = value;
  scheduleSave();
}

/** Records whether the "更多选项" section is open. */
export function setMoreOpen(open) {
  moreOpen = open;
  scheduleSave();
}

function writeStorage() {
  clearTimeout(saveTimer);
  saveTimer = 0;
  lastSave = performance.now();
  const data = { useAiChoice, moreOpen };
  for (const id of STORED_FIELDS) {
    const field = $(id);
    data[id] = field.type === 'checkbox' ? field.checked : field.value;
  }
  const tooBig = overBytes(data.script, MAX_STORED_SCRIPT_BYTES);
  $('storage-note').hidden = !tooBig;
  if (tooBig) data.script = '';
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(data));
  } catch {
    // Private mode or a full quota: the form just is not remembered.
  }
}

/** Writes the form to local storage soon: at most once a second, the last state always. */
export function scheduleSave() {
  if (saveTimer) return;
  const wait = Math.max(0, lastSave + SAVE_INTERVAL_MS - performance.now());
  saveTimer = setTimeout(writeStorage, wait);
}

/** Writes a pending save at once (the page is being left). */
export function flushSave() {
  if (saveTimer) writeStorage();
}

/** Restores the remembered fields; returns what was remembered about the page, or null. */
export function restoreForm() {
  let data = null;
  try {
    data = JSON.parse(localStorage.getItem(STORAGE_KEY) || 'null');
  } catch {
    return null;
  }
  if (!data || typeof data !== 'object') return null;
  for (const id of STORED_FIELDS) {
    const field = $(id);
    const value = data[id];
    if (field.type === 'checkbox') {
      if (typeof value === 'boolean') field.checked = value;
    } else if (typeof value === 'string') {
      if (field.tagName === 'SELECT' && ![...field.options].some((o) => o.value === value)) continue;
      field.value = value;
    }
  }
  if (typeof data.useAiChoice === 'boolean') useAiChoice = data.useAiChoice;
  moreOpen = data.moreOpen === true;
  return { moreOpen };
}

/** True when the form names a script, as code or as a path. */
export function hasScript() {
  return $('script').value !== '' || $('script-path').value.trim() !== '';
}

/** The per-request model settings as typed, trimmed: {base_url, api_key, model}. */
export function typedAiOverrides() {
  return {
    base_url: $('ai-base-url').value.trim(),
    api_key: $('ai-api-key').value.trim(),
    model: $('ai-model').value.trim(),
  };
}

function readAiOverrides() {
  const ai = {};
  for (const [key, id] of [['base_url', 'ai-base-url'], ['api_key', 'ai-api-key'], ['model', 'ai-model']]) {
    const value = $(id).value.trim();
    if (value) ai[key] = value;
  }
  const timeout = $('ai-timeout').value.trim();
  if (timeout !== '' && Number.isFinite(Number(timeout))) ai.timeout = Number(timeout);
  return Object.keys(ai).length ? ai : null;
}

/**
 * Why the argument text cannot be sent, or '': text that looks like a JSON object must parse
 * as one, or the service would read it as a list of names.
 */
export function argSpecProblem() {
  const t = $('arg-spec').value.trim();
  if (!t.startsWith('{')) return '';
  try {
    JSON.parse(t);
    return '';
  } catch (err) {
    return `参数看起来是 JSON，但无法解析：${err.message}`;
  }
}

/** The /api/convert body; a preview never writes and never uses the model. */
export function readPayload({ preview = false, write = null } = {}) {
  const payload = {};
  const code = $('script').value;
  if (code !== '') {
    payload.js_script_code = code;
  } else if ($('script-path').value.trim() !== '') {
    payload.js_script_path = $('script-path').value.trim();
  }
  for (const [key, id] of Object.entries(TEXT_MEMBERS)) {
    payload[key] = $(id).value.trim();
  }
  payload.arg_spec = $('arg-spec').value;
  payload.artifact_fields_raw = $('artifact-fields').value;
  payload.preferred_mode = $('preferred-mode').value;
  payload.write = preview ? false : write ?? $('write').checked;
  payload.use_ai = preview ? false : $('use-ai').checked;
  const ai = preview ? null : readAiOverrides();
  if (ai) payload.ai_config = ai;
  // A conversion the user cancels (the request is aborted) stops on the service too: the model
  // is no longer waited for and nothing is written.
  if (!preview) payload.cancel_on_disconnect = true;
  return payload;
}

// Argument rows: an editor for the list form of #arg-spec. The text stays the source of
// truth; the rows are read from it and written back to it.

/** Reads #arg-spec text into [name, description] rows, or null for the @file form or bad JSON. */
export function parseArgRows(text) {
  const t = text.trim();
  if (t === '') return [];
  if (t.startsWith('@')) return null;
  if (t.startsWith('{') && t.endsWith('}')) {
    try {
      const obj = JSON.parse(t);
      if (obj === null || typeof obj !== 'object' || Array.isArray(obj)) return null;
      return Object.entries(obj).map(([k, v]) => [k, typeof v === 'string' ? v : JSON.stringify(v)]);
    } catch {
      return null;
    }
  }
  const map = new Map();
  for (const raw of t.split(',')) {
    const piece = raw.trim();
    const sep = piece.includes('=') ? piece.indexOf('=') : piece.indexOf(':');
    const name = (sep >= 0 ? piece.slice(0, sep) : piece).trim();
    if (name) map.set(name, sep >= 0 ? piece.slice(sep + 1).trim() : '');
  }
  return [...map];
}

/** Writes rows back as the list form, or as a JSON object when a text would break the list. */
export function formatArgRows(rows) {
  const named = rows.map(([n, d]) => [n.trim(), d.trim()]).filter(([n]) => n !== '');
  const listSafe = named.every(([n, d]) => !/[,=:{}@]/.test(n) && !d.includes(','));
  if (!listSafe) return JSON.stringify(Object.fromEntries(named.map(([n, d]) => [n, d || '参数'])));
  return named.map(([n, d]) => (d ? `${n}=${d}` : n)).join(', ');
}

let rowSerial = 0;

function rowElement(name, desc) {
  const n = ++rowSerial;
  const row = document.createElement('div');
  row.className = 'arg-row';
  row.innerHTML = `
    <div><label class="sr-only" for="arg-name-${n}">参数名称</label>
      <input id="arg-name-${n}" class="arg-name" type="text" placeholder="名称" autocomplete="off"></div>
    <div><label class="sr-only" for="arg-desc-${n}">参数说明</label>
      <input id="arg-desc-${n}" class="arg-desc" type="text" placeholder="说明（留空为“参数”）" autocomplete="off"></div>
    <button type="button" class="secondary arg-remove">删除</button>`;
  row.querySelector('.arg-name').value = name;
  row.querySelector('.arg-desc').value = desc;
  row.querySelector('.arg-remove').setAttribute('aria-label', `删除参数行 ${n}`);
  return row;
}

function rowsFromDom() {
  return [...$('arg-rows').children].map((row) =>
    [row.querySelector('.arg-name').value, row.querySelector('.arg-desc').value]);
}

// Puts the rows' text into #arg-spec and tells the form, so the preview and storage follow.
function writeRowsToText() {
  const argText = $('arg-spec');
  argText.value = formatArgRows(rowsFromDom());
  argText.dispatchEvent(new Event('input', { bubbles: true }));
}

function loadRowsFromText() {
  const rows = parseArgRows($('arg-spec').value);
  const usable = rows !== null;
  $('arg-rows-note').textContent = usable ? '' : '当前文本是 @文件 形式或无法解析的 JSON，请直接编辑上面的文本。';
  $('arg-row-add').disabled = !usable;
  $('arg-rows').replaceChildren(...(usable ? rows : []).map(([n, d]) => rowElement(n, d)));
}

/** Wires the argument rows editor to #arg-spec. */
export function initArgRows() {
  const box = $('arg-rows-box');
  box.addEventListener('toggle', () => {
    if (box.open) loadRowsFromText();
  });
  $('arg-spec').addEventListener('input', (event) => {
    if (box.open && event.isTrusted) loadRowsFromText();
  });
  $('arg-rows').addEventListener('input', (event) => {
    event.stopPropagation();
    writeRowsToText();
  });
  $('arg-rows').addEventListener('click', (event) => {
    const remove = event.target.closest('.arg-remove');
    if (!remove) return;
    remove.closest('.arg-row').remove();
    writeRowsToText();
    $('arg-row-add').focus();
  });
  $('arg-row-add').addEventListener('click', () => {
    const row = rowElement('', '');
    $('arg-rows').append(row);
    row.querySelector('.arg-name').focus();
  });
}
