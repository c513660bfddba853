// The script box as a code editor. The #script textarea, hidden once the editor is there, stays
// the form's value, so that
// loading files, remembering the form and building requests read and write one place: the
// editor writes its text there (at once for small scripts, a moment after the last keystroke
// for large ones), and text put there from elsewhere replaces the editor's. The script is parsed
// off the main thread a moment after each change; a syntax error is marked in the editor, and
// the result fields the script returns are offered.

import { EditorView, Prec, keymap, lintGutter, placeholder, setDiagnostics } from '../vendor/editor.js';
import { createEditor } from './code-view.js';
import { $ } from './dom.js';
import { syntaxErrorText } from './explain.js';

// Above this many characters the editor does not highlight: the highlighter reads the whole
// script in idle slices of up to 50 ms, and a keystroke landing on one waits for it. The syntax
// check, which runs in a worker, still marks errors.
const HIGHLIGHT_UP_TO = 256 * 1024;
// Below this many characters the textarea follows every keystroke.
const SYNC_AT_ONCE_BELOW = 64 * 1024;
const SYNC_DELAY_MS = 150;
const CHECK_DELAY_MS = 250;
// A change this large is a paste or a load, not typing: it is checked at once.
const CHECK_AT_ONCE_FROM = 4096;

let flushPending = () => {};
// The fields the latest check suggested.
let suggested = [];

/** Writes a pending editor change to #script now (before a request is built). */
export function flushScriptEditor() {
  flushPending();
}

/**
 * Replaces #script with the editor. `onSubmit` runs for Ctrl/⌘+Enter in the editor;
 * `onCheck(result)` gets each finished check: {error, fields} or null when there is no script;
 * `onUseFields(names)` puts the suggested fields into 结果字段.
 */
export function initScriptEditor({ onSubmit, onCheck, onUseFields }) {
  const textarea = $('script');
  // Until now the textarea itself took the script; from here on the editor does.
  textarea.hidden = true;
  let syncTimer = 0;
  let writingTextarea = false;
  let readingTextarea = false;

  const sync = () => {
    clearTimeout(syncTimer);
    syncTimer = 0;
    writingTextarea = true;
    textarea.value = view.state.doc.toString();
    textarea.dispatchEvent(new Event('input', { bubbles: true }));
    writingTextarea = false;
  };
  flushPending = () => {
    if (syncTimer) sync();
  };

  const checker = startChecker(onCheck, (result) => showCheck(view, result));
  let highlighting = textarea.value.length <= HIGHLIGHT_UP_TO;
  const { view, setHighlighting } = createEditor($('script-editor'), {
    doc: textarea.value,
    highlight: highlighting,
    extra: [
      Prec.highest(keymap.of([{
        key: 'Mod-Enter',
        run: () => {
          flushPending();
          onSubmit();
          return true;
        },
      }])),
      EditorView.contentAttributes.of({
        'aria-labelledby': 'script-label',
        'aria-describedby': 'script-hint script-source script-check',
      }),
      placeholder('在这里粘贴脚本，例如：return rows.map(r => ({ title: r.title }))'),
      lintGutter(),
      EditorView.updateListener.of((update) => {
        if (!update.docChanged) return;
        const small = update.state.doc.length <= HIGHLIGHT_UP_TO;
        if (small !== highlighting) {
          highlighting = small;
          // Not inside the update: the view takes the switch as a transaction of its own.
          queueMicrotask(() => setHighlighting(small));
          $('highlight-note').hidden = small;
        }
        let inserted = 0;
        update.changes.iterChanges((_fromA, _toA, _fromB, _toB, text) => {
          inserted += text.length;
        });
        checker.schedule(() => update.view.state.doc.toString(), inserted >= CHECK_AT_ONCE_FROM ? 0 : CHECK_DELAY_MS);
        if (readingTextarea) return;
        if (update.state.doc.length < SYNC_AT_ONCE_BELOW) {
          sync();
        } else {
          clearTimeout(syncTimer);
          syncTimer = setTimeout(sync, SYNC_DELAY_MS);
        }
      }),
    ],
  });
  $('highlight-note').hidden = highlighting;
  textarea.addEventListener('input', () => {
    if (writingTextarea) return;
    // A file, the example or a restored form put the text there: the editor shows it.
    clearTimeout(syncTimer);
    syncTimer = 0;
    readingTextarea = true;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: textarea.value } });
    readingTextarea = false;
  });
  $('use-suggested-fields').addEventListener('click', () => {
    onUseFields(suggested);
    $('use-suggested-fields-status').textContent = '已填入结果字段';
  });
  checker.schedule(() => view.state.doc.toString());
  return view;
}

// Runs checks in a worker, one at a time: a change while one runs waits for it, and only the
// latest text is checked. `show` gets each result for the text that is still current.
function startChecker(onCheck, show) {
  const worker = new Worker(new URL('./script-check-worker.js', import.meta.url), { type: 'module' });
  let timer = 0;
  let latest = 0;
  let busy = false;
  let waiting = null;
  const post = (id, code) => {
    busy = true;
    worker.postMessage({ id, code });
  };
  worker.addEventListener('message', (event) => {
    busy = false;
    if (waiting) {
      post(...waiting);
      waiting = null;
      return;
    }
    if (event.data.id !== latest) return;
    show(event.data);
    onCheck(event.data);
  });
  return {
    schedule(readText, delay = CHECK_DELAY_MS) {
      clearTimeout(timer);
      latest += 1;
      const id = latest;
      timer = setTimeout(() => {
        const code = readText();
        if (code.trim() === '') {
          show(null);
          onCheck(null);
          return;
        }
        if (busy) waiting = [id, code];
        else post(id, code);
      }, delay);
    },
  };
}

function showCheck(view, result) {
  const status = $('script-check');
  const error = result?.error ?? null;
  view.dispatch(setDiagnostics(view.state, error
    ? [{ from: error.from, to: error.to, severity: 'error', message: syntaxErrorText(error) }]
    : []));
  status.textContent = result === null ? '' : error ? syntaxErrorText(error) : '语法检查通过';
  status.className = `script-check ${error ? 'failed' : result ? 'ok' : ''}`;
  const fields = result?.fields ?? [];
  suggested = fields;
  $('field-suggestions').hidden = fields.length === 0;
  $('suggested-fields').textContent = fields.join(', ');
  $('use-suggested-fields-status').textContent = '';
}
