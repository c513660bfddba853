// Getting a script into the form: picked or dropped files (text scripts only), the bundled
// example, and the note that says where the script came from.

import { $ } from './dom.js';
import { loadTrialPageFile } from './trial-run.js';

// What a script file may be called; anything else is refused before it is read.
const SCRIPT_EXTENSIONS = ['.js', '.mjs', '.cjs', '.txt'];
const EXAMPLE_URL = 'examples/job-board.js';

/** The number of lines of `text`: a final line feed ends the last line, it does not start one. */
export function countLines(text) {
  if (text === '') return 0;
  return text.split('\n').length - (text.endsWith('\n') ? 1 : 0);
}

function setSource(message, failed = false) {
  const note = $('script-source');
  note.textContent = message;
  note.classList.toggle('failed', failed);
  note.setAttribute('role', failed ? 'alert' : 'status');
}

function putScript(text, from) {
  const script = $('script');
  script.value = text;
  setSource(`已载入 ${from}（${countLines(text)} 行）`);
  script.dispatchEvent(new Event('input', { bubbles: true }));
}

function isScriptName(name) {
  const lower = name.toLowerCase();
  return SCRIPT_EXTENSIONS.some((ext) => lower.endsWith(ext));
}

/** Loads a picked or dropped file into the script box when it is a text script. */
export async function loadScriptFile(file) {
  if (!isScriptName(file.name)) {
    setSource(`没有载入 ${file.name}：只能载入文本脚本（${SCRIPT_EXTENSIONS.join('、')}）。`, true);
    return;
  }
  let text;
  try {
    text = await file.text();
  } catch (err) {
    setSource(`读取文件 ${file.name} 失败：${err.message}`, true);
    return;
  }
  // A script never holds NUL characters; a binary file given a script's name does.
  if (text.includes('\0')) {
    setSource(`没有载入 ${file.name}：它不是文本文件。`, true);
    return;
  }
  putScript(text, file.name);
}

/** Loads the bundled example script. */
export async function loadExample() {
  try {
    const res = await fetch(EXAMPLE_URL, { cache: 'no-store' });
    if (!res.ok) throw new Error(`HTTP ${res.status}`);
    putScript(await res.text(), '示例脚本 job-board.js');
  } catch (err) {
    setSource(`载入示例失败：${err.message}`, true);
  }
}

function hasFiles(event) {
  return [...(event.dataTransfer?.types ?? [])].includes('Files');
}

/** Makes the whole page a drop target for script files and wires the picker and example. */
export function initScriptInput() {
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
    // A saved page goes to the trial run; everything else is taken as a script, or refused.
    if (/\.html?$/i.test(file.name)) loadTrialPageFile(file);
    else loadScriptFile(file);
  });
  $('script-file').addEventListener('change', (event) => {
    const file = event.target.files?.[0];
    if (file) loadScriptFile(file);
  });
  $('load-example').addEventListener('click', loadExample);
}
