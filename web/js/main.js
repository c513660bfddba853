// Wires the page: settings, live preview, the real conversion, loading script files, opening and
// checking the written package.

import { checkPackage, convert, getConfig, isAbort, openDir } from './api.js';
import { hasScript, initArgRows, readPayload, restoreForm, saveForm } from './form.js';
import {
  clearCheckFindings, initFileActions, renderCheckFindings, renderConfig, renderConfigError, renderResult,
} from './render.js';

const $ = (id) => document.getElementById(id);
const PREVIEW_DELAY_MS = 300;

// `inputVersion` counts form changes. A real result belongs to the version it was sent for;
// a preview for that same version must not replace it ("结果" stays until the inputs change).
let inputVersion = 0;
let realVersion = -1;
let previewTimer = 0;
let previewAbort = null;
let converting = false;
let openTarget = '';
// Counts shown results, so that a check reply for an earlier result is dropped.
let resultVersion = 0;

function showError(message) {
  const box = $('error');
  box.textContent = message;
  box.hidden = false;
}

function clearError() {
  const box = $('error');
  box.textContent = '';
  box.hidden = true;
}

function cancelPreview() {
  clearTimeout(previewTimer);
  previewAbort?.abort();
  previewAbort = null;
}

function show(result, kind, written) {
  renderResult(result, kind);
  openTarget = kind === 'real' && written ? result.target_dir ?? '' : '';
  $('open-dir').disabled = openTarget === '';
  const status = $('open-dir-status');
  status.textContent = '';
  status.classList.remove('failed');
  resultVersion += 1;
  $('check-package').disabled = openTarget === '';
  $('check-package').removeAttribute('aria-busy');
  const checkStatus = $('check-status');
  checkStatus.textContent = '';
  checkStatus.classList.remove('failed');
  clearCheckFindings();
}

async function runPreview() {
  saveForm();
  if (!hasScript()) return;
  const version = inputVersion;
  const controller = new AbortController();
  previewAbort = controller;
  try {
    const result = await convert(readPayload({ preview: true }), { signal: controller.signal });
    if (version !== inputVersion || version === realVersion) return;
    show(result, 'preview', false);
    clearError();
  } catch (err) {
    if (isAbort(err) || version !== inputVersion || version === realVersion) return;
    showError(err.message);
  } finally {
    if (previewAbort === controller) previewAbort = null;
  }
}

function onFormChange() {
  inputVersion += 1;
  cancelPreview();
  previewTimer = setTimeout(runPreview, PREVIEW_DELAY_MS);
}

function startClock() {
  const started = performance.now();
  const tick = () => {
    const seconds = Math.floor((performance.now() - started) / 1000);
    $('status').textContent = `转换中… 已用 ${seconds} 秒`;
  };
  tick();
  return setInterval(tick, 250);
}

async function runConvert() {
  if (converting) return;
  converting = true;
  cancelPreview();
  saveForm();
  clearError();
  const version = inputVersion;
  const payload = readPayload();
  const button = $('convert');
  button.disabled = true;
  button.setAttribute('aria-busy', 'true');
  const clock = startClock();
  try {
    const result = await convert(payload);
    realVersion = version;
    show(result, 'real', payload.write);
  } catch (err) {
    showError(err.message);
    $('error').scrollIntoView({ block: 'nearest' });
  } finally {
    clearInterval(clock);
    $('status').textContent = '';
    button.disabled = false;
    button.removeAttribute('aria-busy');
    converting = false;
  }
}

async function loadScriptFile(file) {
  try {
    const text = await file.text();
    const script = $('script');
    script.value = text;
    $('script-source').textContent = `已载入 ${file.name}（${text.split('\n').length} 行）`;
    script.dispatchEvent(new Event('input', { bubbles: true }));
  } catch (err) {
    showError(`读取文件 ${file.name} 失败：${err.message}`);
  }
}

function hasFiles(event) {
  return [...(event.dataTransfer?.types ?? [])].includes('Files');
}

function initDropZone() {
  const zone = $('drop-zone');
  // Outside the zone a dropped file would make the browser navigate away from the page.
  for (const type of ['dragover', 'drop']) {
    window.addEventListener(type, (event) => {
      if (hasFiles(event)) event.preventDefault();
    });
  }
  zone.addEventListener('dragover', (event) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    zone.classList.add('dragging');
  });
  zone.addEventListener('dragleave', (event) => {
    if (!zone.contains(event.relatedTarget)) zone.classList.remove('dragging');
  });
  zone.addEventListener('drop', (event) => {
    zone.classList.remove('dragging');
    const file = event.dataTransfer?.files?.[0];
    if (!file) return;
    event.preventDefault();
    loadScriptFile(file);
  });
}

async function onOpenDir() {
  const button = $('open-dir');
  const status = $('open-dir-status');
  if (!openTarget) return;
  button.disabled = true;
  status.classList.remove('failed');
  status.textContent = '正在打开…';
  try {
    const reply = await openDir(openTarget);
    status.textContent = `已打开：${reply.target_dir}`;
  } catch (err) {
    status.classList.add('failed');
    status.textContent = `打开失败：${err.message}`;
  } finally {
    button.disabled = openTarget === '';
  }
}

// The button stays enabled while the check runs, so that keyboard focus stays on it;
// aria-busy keeps a second press from sending another request.
async function onCheckPackage() {
  const button = $('check-package');
  const status = $('check-status');
  if (!openTarget || button.getAttribute('aria-busy') === 'true') return;
  const version = resultVersion;
  button.setAttribute('aria-busy', 'true');
  status.classList.remove('failed');
  status.textContent = '正在检查…';
  clearCheckFindings();
  try {
    const report = await checkPackage(openTarget);
    if (version !== resultVersion) return;
    const counts = renderCheckFindings(report.findings);
    status.textContent = `${report.ok ? '检查通过' : '检查未通过'}：${counts.pass} 项通过，${counts.warn} 项警告，${counts.error} 项错误`;
    status.classList.toggle('failed', !report.ok);
  } catch (err) {
    if (version !== resultVersion) return;
    status.classList.add('failed');
    status.textContent = `检查失败：${err.message}`;
  } finally {
    if (version === resultVersion) button.removeAttribute('aria-busy');
  }
}

async function loadConfig() {
  try {
    const cfg = await getConfig();
    renderConfig(cfg);
    if (cfg.skill_root) $('skill-root').placeholder = `默认：${cfg.skill_root}`;
  } catch (err) {
    renderConfigError(err.message);
    showError(err.message);
  }
}

function init() {
  const form = $('convert-form');
  const restored = restoreForm();
  initArgRows();
  initFileActions();
  initDropZone();

  if (/Mac|iPhone|iPad/.test(navigator.platform)) {
    $('convert-hint').innerHTML = '或按 <kbd>⌘</kbd>+<kbd>Enter</kbd>';
  }
  form.addEventListener('input', onFormChange);
  form.addEventListener('change', (event) => {
    // Text fields already reported every keystroke through "input".
    if (event.target.type === 'checkbox' || event.target.tagName === 'SELECT') onFormChange();
  });
  form.addEventListener('submit', (event) => event.preventDefault());
  $('convert').addEventListener('click', runConvert);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      runConvert();
    }
  });
  $('script-file').addEventListener('change', (event) => {
    const file = event.target.files?.[0];
    if (file) loadScriptFile(file);
  });
  $('open-dir').addEventListener('click', onOpenDir);
  $('check-package').addEventListener('click', onCheckPackage);
  window.addEventListener('pagehide', saveForm);

  loadConfig();
  if (restored && hasScript()) runPreview();
}

init();
