// Shows a SkillResult and the AI settings; the file tabs with copy, download and the zip.

import { aiStatusText } from './ai-state.js';
import { $, el } from './dom.js';
import { downloadBlob } from './download.js';
import { explainFallback } from './explain.js';
import { sameKindOfFile, sortedPackagePaths } from './package-files.js';
import { packageZip } from './zip.js';

let files = {};
let selected = '';
let fileView = null;
let fileViewLoading = null;
// SKILL.md is shown rendered or as its source; the choice stays while the page is open.
let showRendered = false;
let packageName = '';


function listOrNone(items) {
  if (!Array.isArray(items) || items.length === 0) {
    return el('span', '（无）', 'hint');
  }
  const ul = el('ul');
  for (const item of items) {
    const li = el('li');
    li.append(el('code', String(item)));
    ul.append(li);
  }
  return ul;
}

function renderContract(contract) {
  const c = contract || {};
  const rows = [
    ['领域 expected_domain', c.expected_domain ? el('code', c.expected_domain) : el('span', '（未设置）', 'hint')],
    ['工具 tool_name', el('code', c.tool_name || '')],
    ['参数 arguments', listOrNone(c.arguments)],
    ['结果字段 artifact_fields', listOrNone(c.artifact_fields)],
    ['失败模式 failure_modes', listOrNone(c.failure_modes)],
  ];
  $('out-contract').replaceChildren(...rows.flatMap(([name, value]) => {
    const dd = el('dd');
    dd.append(value);
    return [el('dt', name), dd];
  }));
}

function selectFile(path, focus = false) {
  selected = path;
  let tabId = '';
  for (const tab of $('file-tabs').children) {
    const on = tab.dataset.file === path;
    tab.setAttribute('aria-selected', String(on));
    tab.tabIndex = on ? 0 : -1;
    if (on) {
      tabId = tab.id;
      if (focus) tab.focus();
    }
  }
  const panel = $('file-content');
  panel.setAttribute('aria-labelledby', tabId);
  showFileText(path);
  showFileMode(path);
  $('file-action-status').textContent = '';
}

// The file view is CodeMirror, loaded on first use; until then the text shows as it is.
function showFileText(path) {
  if (fileView) {
    fileView.show(path, files[path] ?? '');
    return;
  }
  const panel = $('file-content');
  let plain = panel.querySelector('pre.plain-file');
  if (!plain) {
    plain = el('pre', '', 'plain-file');
    plain.tabIndex = 0;
    panel.append(plain);
  }
  plain.textContent = files[path] ?? '';
  fileViewLoading ??= import('./code-view.js').then(({ createFileView }) => {
    plain.remove();
    fileView = createFileView(panel, { label: '文件内容' });
    fileView.show(selected, files[selected] ?? '');
  });
}

// SKILL.md offers its rendered view; every other file shows its source.
function showFileMode(path) {
  const markdownFile = path === 'SKILL.md';
  const rendered = markdownFile && showRendered;
  $('file-view-mode').hidden = !markdownFile;
  $('show-source').setAttribute('aria-pressed', String(!rendered));
  $('show-rendered').setAttribute('aria-pressed', String(rendered));
  $('file-content').hidden = rendered;
  $('file-rendered').hidden = !rendered;
  if (rendered) {
    import('./markdown-view.js').then(({ renderMarkdownInto }) => {
      if (selected === path && showRendered) renderMarkdownInto($('file-rendered'), files[path] ?? '');
    });
  }
}

function renderFiles(fileMap) {
  files = fileMap && typeof fileMap === 'object' ? fileMap : {};
  const paths = sortedPackagePaths(Object.keys(files));
  // Keep the same kind of file selected across updates (the script's name may change).
  const keep = paths.find((p) => p === selected) ?? paths.find((p) => sameKindOfFile(p, selected));
  const tabs = paths.map((path, i) => {
    const tab = el('button', path);
    tab.type = 'button';
    tab.id = `file-tab-${i}`;
    tab.dataset.file = path;
    tab.setAttribute('role', 'tab');
    tab.setAttribute('aria-controls', 'file-content');
    tab.addEventListener('click', () => selectFile(path));
    return tab;
  });
  $('file-tabs').replaceChildren(...tabs);
  selectFile(keep ?? paths[0] ?? '');
}

function renderAi(result, kind) {
  const detail = $('out-ai-detail');
  detail.textContent = '';
  if (result.ai_used) {
    $('out-ai').textContent = 'AI 已使用';
  } else if (kind === 'preview') {
    // Previews never ask the model, whatever the form says.
    $('out-ai').textContent = '未使用 AI：预览从不询问模型';
  } else {
    const reason = result.ai_fallback_reason ?? '';
    $('out-ai').textContent = `未使用 AI：${explainFallback(reason)}`;
    detail.textContent = reason;
  }
  $('out-ai-attempted').textContent = result.ai_attempted ? '（已请求模型）' : '（未请求模型）';
}

/** Shows `result`; `kind` is "preview", "real" or "pending" (waiting for the overwrite answer). */
export function renderResult(result, kind) {
  const badge = $('result-kind');
  badge.textContent = { real: '结果', preview: '预览', pending: '待确认' }[kind];
  badge.classList.toggle('real', kind === 'real');
  badge.classList.remove('stale');
  $('result-empty').hidden = true;
  $('result-body').hidden = false;
  $('result-body').classList.remove('stale');
  $('download-file').disabled = false;
  $('download-zip').disabled = false;

  packageName = result.skill_name ?? '';
  $('out-skill-name').textContent = packageName;
  $('out-target-dir').textContent = result.target_dir ?? '';
  renderAi(result, kind);

  const blocking = $('out-blocking');
  blocking.textContent = result.blocking_reason ?? '';
  blocking.hidden = !result.blocking_reason;

  const validation = Array.isArray(result.validation) ? result.validation : [];
  $('out-validation').replaceChildren(...validation.map((line) =>
    el('li', line, String(line).startsWith('PASS') ? 'pass' : 'warn')));

  const risks = Array.isArray(result.risk_check) ? result.risk_check : [];
  $('out-risks').replaceChildren(...risks.map((line) => el('li', line)));
  $('out-risks-none').hidden = risks.length > 0;

  renderContract(result.metadata?.skill_contract);
  renderFiles(result.files);
}

// The finding's level from its prefix: "PASS: ...", "WARN: ..." or "ERROR: ...".
function findingLevel(line) {
  if (line.startsWith('PASS')) return 'pass';
  if (line.startsWith('ERROR')) return 'error';
  return 'warn';
}

/** Lists the package check's findings under the check button; returns the count per level. */
export function renderCheckFindings(findings) {
  const lines = Array.isArray(findings) ? findings.map(String) : [];
  const counts = { pass: 0, warn: 0, error: 0 };
  const list = $('check-findings');
  list.replaceChildren(...lines.map((line) => {
    const level = findingLevel(line);
    counts[level] += 1;
    return el('li', line, level);
  }));
  list.hidden = lines.length === 0;
  return counts;
}

/** Empties and hides the findings list (a new result is shown). */
export function clearCheckFindings() {
  const list = $('check-findings');
  list.replaceChildren();
  list.hidden = true;
}

/** The service never waits longer than this for the model, whatever is configured. */
const MAX_AI_TIMEOUT = 300;

/**
 * Fills #ai-settings from the /api/config reply; the status line tells what a conversion
 * would do with the overrides typed so far (`effective`, from ai-state.js).
 */
export function renderConfig(cfg, effective) {
  const rows = [
    ['AI 状态', el('span', aiStatusText(effective), effective.enabled ? 'on' : 'off')],
    ['Base URL', el('code', cfg.base_url || '（空）')],
    ['模型', el('code', cfg.model || '（空）')],
    ['超时', el('span', cfg.timeout > MAX_AI_TIMEOUT
      ? `${cfg.timeout} 秒（每次最长按 ${MAX_AI_TIMEOUT} 秒执行）`
      : `${cfg.timeout} 秒`)],
    ['API 密钥', cfg.api_key_present ? el('code', cfg.api_key_masked) : el('span', '未配置')],
    ['技能根目录', el('code', cfg.skill_root || '（当前目录）')],
  ];
  const dl = el('dl');
  dl.id = 'ai-settings-list';
  for (const [name, value] of rows) {
    const dd = el('dd');
    dd.append(value);
    dl.append(el('dt', name), dd);
  }
  $('ai-settings').replaceChildren(dl);
}

/** Updates only the status line (the overrides changed). */
export function renderAiStatus(effective) {
  const line = $('ai-settings').querySelector('dd span.on, dd span.off');
  if (!line) return;
  line.textContent = aiStatusText(effective);
  line.className = effective.enabled ? 'on' : 'off';
}

/** Shows why the settings could not be read. */
export function renderConfigError(message) {
  $('ai-settings').replaceChildren(el('span', '无法读取 AI 设置：' + message, 'off'));
}

// A file's download name keeps its folder: "assets/notes.md" is offered as "assets_notes.md"
// (a file name cannot hold a slash).
function downloadName(path) {
  return path.split(/[\\/]/).filter(Boolean).join('_') || 'file.txt';
}

/** Copies `text` to the clipboard; returns whether that worked. */
export async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // No clipboard API or no permission: fall back to selecting a hidden textarea.
  }
  const active = document.activeElement;
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.append(area);
  area.select();
  let ok = false;
  try {
    ok = document.execCommand('copy');
  } catch {
    ok = false;
  }
  area.remove();
  active?.focus();
  return ok;
}

function download(path, text) {
  downloadBlob(new Blob([text], { type: 'text/plain;charset=utf-8' }), downloadName(path));
}

/** Wires the tab keyboard moves and the copy, download and zip buttons. */
export function initFileActions() {
  $('file-tabs').addEventListener('keydown', (event) => {
    const tabs = [...$('file-tabs').children];
    const at = tabs.findIndex((t) => t.dataset.file === selected);
    const moves = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: tabs.length - 1 };
    if (!(event.key in moves) || tabs.length === 0) return;
    event.preventDefault();
    const next = (moves[event.key] + tabs.length) % tabs.length;
    selectFile(tabs[next].dataset.file, true);
  });
  for (const [id, rendered] of [['show-source', false], ['show-rendered', true]]) {
    $(id).addEventListener('click', () => {
      showRendered = rendered;
      showFileMode(selected);
    });
  }
  $('copy-file').addEventListener('click', async () => {
    if (!(selected in files)) return;
    const ok = await copyText(files[selected]);
    $('file-action-status').textContent = ok ? `已复制 ${selected}` : '复制失败，请在下方手动选择文本复制';
  });
  $('download-file').addEventListener('click', () => {
    if (!(selected in files)) return;
    download(selected, files[selected]);
    $('file-action-status').textContent = `已下载 ${downloadName(selected)}`;
  });
  $('download-zip').addEventListener('click', () => {
    const folder = packageName || 'skill';
    downloadBlob(packageZip(files, folder), `${folder}.zip`);
    $('file-action-status').textContent = `已下载 ${folder}.zip（${Object.keys(files).length} 个文件）`;
  });
}
