// Wires the page: settings, live preview, the real conversion (with the question before files on
// disk are replaced), cancelling, loading script files, opening and checking the written package.

import { checkPackage, convert, getConfig, getPackage, isAbort, openDir } from './api.js';
import { effectiveAi } from './ai-state.js';
import { $ } from './dom.js';
import { syntaxErrorText } from './explain.js';
import {
  aiChoice, argSpecProblem, flushSave, hasScript, initArgRows, readPayload, restoreForm, scheduleSave,
  setAiChoice, setMoreOpen, typedAiOverrides,
} from './form.js';
import {
  askOverwrite, clearFailure, clearResult, compareWithDisk, dropQuestion, hideOutcome, initOverwrite,
  markStale, showFailure, showFieldFailure, showOutcome, unmarkField,
} from './outcome.js';
import {
  clearCheckFindings, copyText, initFileActions, renderAiStatus, renderCheckFindings, renderConfig,
  renderConfigError, renderResult,
} from './render.js';
import { initScriptInput } from './script-input.js';
import { initTrialRun, setTrialArguments } from './trial-run.js';

const PREVIEW_DELAY_MS = 300;

// Writes a pending editor change into the form; the editor replaces it once it has loaded.
let flushScriptEditor = () => {};

// `inputVersion` counts form changes. A real result belongs to the version it was sent for;
// a preview for that same version must not replace it ("结果" stays until the inputs change).
let inputVersion = 0;
let realVersion = -1;
let previewTimer = 0;
let previewAbort = null;
let convertAbort = null;
let config = null;
let openTarget = '';
let shownPath = '';
// Counts shown results, so that a check reply for an earlier result is dropped.
let resultVersion = 0;

function cancelPreview() {
  clearTimeout(previewTimer);
  previewAbort?.abort();
  previewAbort = null;
}

// The script file a result holds ("scripts/<tool>.js") names the tool.
function toolOf(result) {
  const script = Object.keys(result.files ?? {}).find((p) => p.startsWith('scripts/'));
  return script ? script.slice('scripts/'.length, -'.js'.length) : '';
}

function show(result, kind, written) {
  renderResult(result, kind);
  setTrialArguments(result.metadata?.skill_contract?.arguments ?? []);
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

function showArgSpecProblem() {
  const problem = argSpecProblem();
  const box = $('arg-spec-error');
  box.textContent = problem;
  box.hidden = problem === '';
  if (problem) $('arg-spec').setAttribute('aria-invalid', 'true');
  else $('arg-spec').removeAttribute('aria-invalid');
  return problem;
}

async function runPreview() {
  if (!hasScript()) {
    clearFailure();
    clearResult();
    return;
  }
  if (argSpecProblem()) return;
  const version = inputVersion;
  const controller = new AbortController();
  previewAbort = controller;
  try {
    const result = await convert(readPayload({ preview: true }), { signal: controller.signal });
    if (version !== inputVersion || version === realVersion || convertAbort) return;
    clearFailure();
    show(result, 'preview', false);
    showOutcome('preview');
  } catch (err) {
    if (isAbort(err) || version !== inputVersion || version === realVersion || convertAbort) return;
    // While the user types, the field at fault is marked but keeps no focus of its own.
    showFailure(err, { focusField: false });
  } finally {
    if (previewAbort === controller) previewAbort = null;
  }
}

function onFormChange(event) {
  inputVersion += 1;
  cancelPreview();
  dropQuestion();
  scheduleSave();
  if (event?.target?.id) unmarkField(event.target.id);
  showArgSpecProblem();
  if (!hasScript()) {
    // Nothing to convert: an earlier result and its actions no longer apply.
    clearFailure();
    clearResult();
    openTarget = '';
    return;
  }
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

function setBusy(busy) {
  const button = $('convert');
  button.disabled = busy;
  if (busy) button.setAttribute('aria-busy', 'true');
  else button.removeAttribute('aria-busy');
  $('cancel').hidden = !busy;
}

// Asks before a write replaces files on disk: converts without writing, compares with the
// package folder and, when a file would change, shows the changes and waits for the answer.
// Returns the files the question was about, or null when the user said no.
async function confirmWrite(payload, signal, clock) {
  const dry = await convert({ ...payload, write: false }, { signal });
  const disk = await getPackage(dry.target_dir, toolOf(dry), { signal });
  const changes = compareWithDisk(dry.files, disk);
  if (!changes.some((c) => c.state === '修改')) return { dry, disk };
  clearInterval(clock.id);
  $('status').textContent = '等待确认覆盖…';
  show(dry, 'pending', false);
  hideOutcome();
  const yes = await askOverwrite(changes);
  if (!yes) {
    show(dry, 'real', false);
    showOutcome('preview', { note: '未覆盖磁盘上的文件' });
    return null;
  }
  clock.id = startClock();
  return { dry, disk };
}

async function runConvert({ write = null } = {}) {
  if (convertAbort) return;
  flushScriptEditor();
  const controller = new AbortController();
  convertAbort = controller;
  cancelPreview();
  flushSave();
  clearFailure();
  const version = inputVersion;
  const problem = showArgSpecProblem();
  if (problem) {
    convertAbort = null;
    showFieldFailure(problem, 'arg-spec');
    return;
  }
  const payload = readPayload({ write });
  setBusy(true);
  const clock = { id: startClock() };
  let stage = 'convert';
  try {
    let confirmed = null;
    if (payload.write) {
      confirmed = await confirmWrite(payload, controller.signal, clock);
      if (confirmed === null) {
        realVersion = version;
        return;
      }
      stage = 'write';
    }
    const result = await convert(payload, { signal: controller.signal });
    realVersion = version;
    clearFailure();
    show(result, 'real', payload.write);
    if (!payload.write) {
      showOutcome('preview');
      return;
    }
    const count = Object.keys(result.files ?? {}).length;
    let where = confirmed.disk.package_dir;
    if (result.target_dir !== confirmed.dry.target_dir) {
      where = (await getPackage(result.target_dir, '', { signal: controller.signal })).package_dir;
    }
    const same = JSON.stringify(result.files) === JSON.stringify(confirmed.dry.files);
    shownPath = where;
    showOutcome('written', {
      path: where, count, note: same ? '' : '模型这次的回答与确认时不同，写入的是下面显示的内容',
    });
  } catch (err) {
    if (isAbort(err)) {
      markStale();
      showOutcome('cancelled', {
        note: stage === 'write' ? '服务停止了这次转换，没有写入文件' : '没有写入任何文件',
      });
      return;
    }
    showFailure(err);
  } finally {
    clearInterval(clock.id);
    $('status').textContent = '';
    setBusy(false);
    if (convertAbort === controller) convertAbort = null;
  }
}

function cancelConvert() {
  dropQuestion();
  convertAbort?.abort();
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

// A script that does not parse is said in the result panel too; converting stays possible.
function showScriptCheck(result) {
  const warning = $('out-script-warning');
  warning.textContent = result?.error ? syntaxErrorText(result.error) : '';
  warning.hidden = !result?.error;
}

// Puts `names` into 结果字段 and tells the form, so the preview follows.
function fillArtifactFields(names) {
  const field = $('artifact-fields');
  field.value = names.join(', ');
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

// Follows the overrides as they are typed: the status line, and #use-ai while the user has not
// chosen it themselves.
function updateAiState() {
  const state = effectiveAi(config, typedAiOverrides());
  renderAiStatus(state);
  if (aiChoice() === null) $('use-ai').checked = state.enabled;
}

async function loadConfig() {
  try {
    config = await getConfig();
    renderConfig(config, effectiveAi(config, typedAiOverrides()));
    if (config.skill_root) $('skill-root').placeholder = `默认：${config.skill_root}`;
    updateAiState();
  } catch (err) {
    renderConfigError(err.message);
    showFailure(err, { focusField: false });
  }
}

function init() {
  const form = $('convert-form');
  const restored = restoreForm();
  const more = $('more-options');
  more.open = restored?.moreOpen ?? false;
  more.addEventListener('toggle', () => setMoreOpen(more.open));
  initArgRows();
  initFileActions();
  initScriptInput();
  initOverwrite();
  // The editor loads after the page works: until it is there, the plain textarea takes the script.
  import('./script-editor.js').then((editor) => {
    editor.initScriptEditor({
      onSubmit: () => runConvert(), onCheck: showScriptCheck, onUseFields: fillArtifactFields,
    });
    flushScriptEditor = editor.flushScriptEditor;
  }).catch((err) => {
    $('script-check').textContent = `编辑器无法载入，改用普通文本框：${err.message}`;
  });
  initTrialRun({
    getScript: () => {
      flushScriptEditor();
      return $('script').value;
    },
    onUseFields: fillArtifactFields,
  });

  if (/Mac|iPhone|iPad/.test(navigator.platform)) {
    $('convert-hint').innerHTML = '或按 <kbd>⌘</kbd>+<kbd>Enter</kbd>';
  }
  form.addEventListener('input', onFormChange);
  form.addEventListener('change', (event) => {
    // Text fields already reported every keystroke through "input".
    if (event.target.type === 'checkbox' || event.target.tagName === 'SELECT') onFormChange(event);
  });
  for (const id of ['ai-base-url', 'ai-api-key', 'ai-model']) {
    $(id).addEventListener('input', updateAiState);
  }
  $('use-ai').addEventListener('change', (event) => setAiChoice(event.target.checked));
  form.addEventListener('submit', (event) => event.preventDefault());
  $('convert').addEventListener('click', () => runConvert());
  $('write-now').addEventListener('click', () => runConvert({ write: true }));
  $('cancel').addEventListener('click', cancelConvert);
  $('copy-path').addEventListener('click', async () => {
    const ok = await copyText(shownPath);
    $('outcome-status').textContent = ok ? '已复制路径' : '复制失败，请手动选择路径复制';
  });
  document.addEventListener('keydown', (event) => {
    // The editor handles its own keys (Ctrl+Enter included).
    if (event.defaultPrevented) return;
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      runConvert();
    } else if (event.key === 'Escape' && convertAbort) {
      cancelConvert();
    }
  });
  $('open-dir').addEventListener('click', onOpenDir);
  $('check-package').addEventListener('click', onCheckPackage);
  window.addEventListener('pagehide', flushSave);

  loadConfig();
  showArgSpecProblem();
  if (restored && hasScript()) runPreview();
}

init();
