// Form state: the convert payload, remembering the fields between visits, the argument rows.

const $ = (id) => document.getElementById(id);

const STORAGE_KEY = 'skill-convertor.form';

// Every remembered field; the API key (#ai-api-key) is deliberately absent.
const STORED_FIELDS = [
  'script', 'script-path', 'skill-name', 'skill-domain', 'skill-use-case', 'tool-name',
  'tool-description', 'arg-spec', 'artifact-fields', 'preferred-mode', 'skill-root',
  'write', 'use-ai', 'ai-base-url', 'ai-model', 'ai-timeout',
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

/** Writes the form (without the API key) to localStorage; a full or blocked storage is ignored. */
export function saveForm() {
  const data = {};
  for (const id of STORED_FIELDS) {
    const field = $(id);
    data[id] = field.type === 'checkbox' ? field.checked : field.value;
  }
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(data));
  } catch {
    // Private mode or a script too big for the quota: the form just is not remembered.
  }
}

/** Restores the remembered fields; returns true when something was restored. */
export function restoreForm() {
  let data = null;
  try {
    data = JSON.parse(localStorage.getItem(STORAGE_KEY) || 'null');
  } catch {
    return false;
  }
  if (!data || typeof data !== 'object') return false;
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
  return true;
}

/** True when the form names a script, as code or as a path. */
export function hasScript() {
  return $('script').value !== '' || $('script-path').value.trim() !== '';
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

/** The /api/convert body; a preview never writes and never uses the model. */
export function readPayload({ preview = false } = {}) {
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
  payload.write = preview ? false : $('write').checked;
  payload.use_ai = preview ? false : $('use-ai').checked;
  const ai = preview ? null : readAiOverrides();
  if (ai) payload.ai_config = ai;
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
