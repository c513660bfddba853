// The top of the result panel: what happened (written, preview only, cancelled), failures in
// place of a result that no longer applies, and the question before files on disk are replaced.

import { $, el } from './dom.js';
import { explainApiError } from './explain.js';
import { diffLines } from './line-diff.js';
import { sortedPackagePaths } from './package-files.js';


function clearFieldMarks() {
  for (const field of document.querySelectorAll('[aria-invalid="true"]')) {
    if (field.id !== 'arg-spec') field.removeAttribute('aria-invalid');
  }
}

// The element that stands for the field `id`: the script's editor for the script.
function fieldElement(id) {
  return id === 'script' ? document.querySelector('#script-editor .cm-content') : $(id);
}

/** Marks the field with id `id` as the one at fault, opening "更多选项" if it hides it. */
export function markField(id, { focus = true } = {}) {
  const field = fieldElement(id);
  if (!field) return;
  const more = field.closest('details');
  if (more && !more.open) more.open = true;
  field.setAttribute('aria-invalid', 'true');
  if (focus) field.focus();
}

/** Shows a failure in place of the result: the Chinese explanation, the service's text beneath. */
export function showFailure(err, { focusField = true } = {}) {
  const status = typeof err.status === 'number' ? err.status : 500;
  const { text, field } = explainApiError(err.message, status);
  clearFieldMarks();
  $('error-text').textContent = text;
  const detail = $('error-detail');
  detail.textContent = text === err.message ? '' : err.message;
  detail.hidden = detail.textContent === '';
  $('error').hidden = false;
  markStale();
  hideOutcome();
  if (field) markField(field, { focus: focusField });
  else if (focusField) $('error').focus();
}

/** Shows a failure the page found itself (no request was sent), at the field `id`. */
export function showFieldFailure(text, id) {
  clearFieldMarks();
  $('error-text').textContent = text;
  $('error-detail').textContent = '';
  $('error-detail').hidden = true;
  $('error').hidden = false;
  markStale();
  hideOutcome();
  markField(id);
}

/** Takes the mark off the field `id` (the user changed it). */
export function unmarkField(id) {
  if (id !== 'arg-spec') fieldElement(id)?.removeAttribute('aria-invalid');
}

export function clearFailure() {
  $('error').hidden = true;
  $('error-text').textContent = '';
  $('error-detail').textContent = '';
  clearFieldMarks();
}

/** Marks the shown result as no longer matching the form; its actions are switched off. */
export function markStale() {
  if ($('result-body').hidden) return;
  $('result-body').classList.add('stale');
  const badge = $('result-kind');
  badge.textContent = '已过期';
  badge.classList.remove('real');
  badge.classList.add('stale');
  for (const id of ['open-dir', 'check-package', 'write-now', 'download-zip', 'download-file']) {
    $(id).disabled = true;
  }
}

/** Removes the shown result altogether (the script was cleared). */
export function clearResult() {
  $('result-body').hidden = true;
  $('result-body').classList.remove('stale');
  $('result-empty').hidden = false;
  const badge = $('result-kind');
  badge.textContent = '';
  badge.classList.remove('real', 'stale');
  hideOutcome();
  hideOverwrite();
}

export function hideOutcome() {
  $('outcome').hidden = true;
}

/**
 * Says what the shown result means for the disk: kind "written" (with the package's absolute
 * path), "preview" (nothing written, with a button to write) or "cancelled".
 */
export function showOutcome(kind, { path = '', count = 0, note = '' } = {}) {
  const box = $('outcome');
  box.hidden = false;
  box.className = `outcome ${kind}`;
  const texts = {
    written: `已写入 ${count} 个文件`,
    preview: '仅预览，未写入磁盘',
    cancelled: '已取消',
  };
  $('outcome-text').textContent = note ? `${texts[kind]}。${note}` : texts[kind];
  $('outcome-path').textContent = path;
  $('outcome-path').hidden = path === '';
  $('copy-path').hidden = path === '';
  $('write-now').hidden = kind !== 'preview';
  $('write-now').disabled = false;
  $('outcome-status').textContent = '';
}

// What a file on disk reports when it cannot be compared line by line.
const UNCOMPARABLE = {
  too_large: '磁盘上的文件太大，无法逐行比较',
  not_text: '磁盘上的文件不是 UTF-8 文本',
  unreadable: '磁盘上的这个位置无法读取（不是普通文件或没有权限）',
};

/**
 * Compares the files a conversion would write with the package on disk (the /api/package
 * reply). Returns [{path, state: "新建" | "修改" | "不变", diff, note}] in page order.
 */
export function compareWithDisk(files, disk) {
  const onDisk = new Map((disk.files ?? []).map((f) => [f.path, f]));
  return sortedPackagePaths(Object.keys(files)).map((path) => {
    const found = onDisk.get(path);
    if (!found || found.state === 'missing') return { path, state: '新建' };
    if (found.state !== 'file') return { path, state: '修改', note: UNCOMPARABLE[found.state] ?? '' };
    if (found.content === files[path]) return { path, state: '不变' };
    return { path, state: '修改', diff: diffLines(found.content, files[path]) };
  });
}

function diffView(diff) {
  const pre = el('pre', undefined, 'diff');
  for (const hunk of diff.hunks) {
    pre.append(el('span', `@@ 原第 ${hunk.oldStart} 行 / 新第 ${hunk.newStart} 行 @@\n`, 'diff-hunk'));
    for (const [kind, line] of hunk.lines) {
      const cls = kind === '+' ? 'diff-add' : kind === '-' ? 'diff-del' : 'diff-same';
      pre.append(el('span', `${kind}${line}\n`, cls));
    }
  }
  return pre;
}

function changeItem(change) {
  const li = el('li');
  const head = el('span', undefined, 'change-head');
  head.append(el('span', change.state, `change-state state-${{ 新建: 'new', 修改: 'changed', 不变: 'same' }[change.state]}`),
    el('code', change.path));
  if (change.diff) head.append(el('span', ` +${change.diff.added} −${change.diff.removed}`, 'hint'));
  if (!change.diff) {
    li.append(head);
    if (change.note) li.append(el('p', change.note, 'hint'));
    return li;
  }
  const details = el('details');
  details.open = true;
  const summary = el('summary');
  summary.append(head);
  details.append(summary, diffView(change.diff));
  if (change.diff.whole) details.append(el('p', '两份内容差别太大，整份列出。', 'hint'));
  li.append(details);
  return li;
}

let pendingAnswer = null;

function answer(value) {
  const resolve = pendingAnswer;
  pendingAnswer = null;
  hideOverwrite();
  resolve?.(value);
}

/** Lists the changes and asks "覆盖 N 个文件？"; resolves true to write, false to stop. */
export function askOverwrite(changes) {
  answer(false);
  const changed = changes.filter((c) => c.state === '修改').length;
  $('overwrite-title').textContent = `覆盖 ${changed} 个文件？`;
  $('overwrite-files').replaceChildren(...changes.map(changeItem));
  $('overwrite').hidden = false;
  $('overwrite-yes').focus();
  return new Promise((resolve) => {
    pendingAnswer = resolve;
  });
}

export function hideOverwrite() {
  $('overwrite').hidden = true;
}

/** Wires the question's two buttons; Escape inside it answers no. */
export function initOverwrite() {
  $('overwrite-yes').addEventListener('click', () => answer(true));
  $('overwrite-no').addEventListener('click', () => answer(false));
  $('overwrite').addEventListener('keydown', (event) => {
    if (event.key === 'Escape') answer(false);
  });
}

/** Drops an open question (the form changed under it) as if the user said no. */
export function dropQuestion() {
  answer(false);
}
