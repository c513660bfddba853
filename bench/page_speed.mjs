// The page's speed in Chromium: its weight and load time, the time from pasting a 1 MB script to
// the syntax check and the suggested fields shown, and keystroke latency with that script loaded
// (real key presses 50 ms apart, a fast typist, timed inside the page from the keydown event to
// the end of the page's input handlers and to the next frame), in the script editor and in
// another field, with the local storage writes the keystrokes cause. Run one page folder or two
// side by side (an older web/, for instance), each against the same binary; measures a page
// lacks are left out.
//
// Usage: node bench/page_speed.mjs [binary] [web dir] [other web dir]
//   (defaults: build/skill-convertor, web/; the browser is started as the browser tests start it)
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { freePort, launchBrowser } from '../tests/e2e/harness.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

const binary = path.resolve(process.argv[2] || path.join(repoRoot, 'build', 'skill-convertor'));
const webDirs = [process.argv[3] || path.join(repoRoot, 'web'), process.argv[4]].filter(Boolean);
const KEYS = 60;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function startService(webDir) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'skill-speed-'));
  fs.cpSync(webDir, path.join(work, 'web'), {
    recursive: true, filter: (src) => path.basename(src) !== 'node_modules',
  });
  const port = await freePort();
  const child = spawn(binary, ['-serve', '-host', '127.0.0.1', '-port', String(port)],
    { cwd: work, stdio: 'ignore', env: { ...process.env, HOME: work } });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100 && child.exitCode === null; i++) {
    try {
      if ((await fetch(`${base}/api/config`)).ok) break;
    } catch {
      await sleep(50);
    }
  }
  if (child.exitCode !== null) throw new Error(`the service did not start (status ${child.exitCode})`);
  return {
    base,
    stop: () => {
      if (child.exitCode === null) child.kill();
      fs.rmSync(work, { recursive: true, force: true });
    },
  };
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5).toFixed(1), p95: at(0.95).toFixed(1), max: sorted.at(-1).toFixed(1) };
}

// Installs the keystroke timers and the storage counter in the page.
function instrument(page) {
  return page.evaluate(() => {
    window.keyTimes = [];
    window.handlerTimes = [];
    window.storageWrites = 0;
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function count(...args) {
      window.storageWrites += 1;
      return setItem.apply(this, args);
    };
    let start = 0;
    document.addEventListener('keydown', (event) => { start = event.timeStamp; }, true);
    // Runs after the page's own listeners; the frame callback after the editor's own work.
    const done = () => {
      const from = start;
      window.handlerTimes.push(performance.now() - from);
      requestAnimationFrame(() => window.keyTimes.push(performance.now() - from));
    };
    // Only the browser's own input events: the editor's later copy into the form is not a key.
    document.addEventListener('input', (event) => {
      if (event.isTrusted) done();
    });
  });
}

async function typeKeys(page) {
  await page.evaluate(() => {
    window.keyTimes = [];
    window.handlerTimes = [];
    window.storageWrites = 0;
  });
  const started = Date.now();
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press(i % 2 ? 'b' : 'a');
    await sleep(50);
  }
  const seconds = (Date.now() - started) / 1000;
  await sleep(1500);
  const { keyTimes, handlerTimes, storageWrites } = await page.evaluate(() => ({
    keyTimes: window.keyTimes, handlerTimes: window.handlerTimes, storageWrites: window.storageWrites,
  }));
  return {
    keys: KEYS, toNextFrameMs: summary(keyTimes), handlersMs: summary(handlerTimes), storageWrites,
    typingSeconds: seconds.toFixed(1),
    ...(process.env.ALL_TIMES ? { allToNextFrame: keyTimes.map((t) => Math.round(t)) } : {}),
  };
}

async function measure(browser, webDir) {
  const service = await startService(webDir);
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  try {
    let bytes = 0;
    let requests = 0;
    page.on('requestfinished', async (request) => {
      requests += 1;
      const sizes = await request.sizes().catch(() => null);
      if (sizes) bytes += sizes.responseBodySize;
    });
    const loadStart = Date.now();
    await page.goto(`${service.base}/`);
    await page.waitForFunction(() => !/正在读取/.test(document.querySelector('#ai-settings')?.textContent ?? '正在读取'));
    const loadMs = Date.now() - loadStart;
    const hasEditor = await page.locator('#script-editor').count() > 0;
    let editorMs = null;
    if (hasEditor) {
      await page.waitForSelector('#script-editor .cm-content');
      editorMs = Date.now() - loadStart;
    }
    await sleep(500);
    const weight = { loadMs, editorMs, requests, kilobytes: Math.round(bytes / 1024) };

    // A 1 MB script, pasted into the editor, or put into a textarea with one input event.
    const line = 'rows.push({ title: cells[0].textContent, price: cells[1].textContent }); // padding\n';
    const script = `const rows = [];\n${line.repeat(Math.ceil((1 << 20) / line.length))}return rows;\n`;
    let pasteToCheckMs = null;
    if (hasEditor) {
      await page.locator('#script-editor .cm-content').focus();
      await page.evaluate(() => {
        window.checkShown = new Promise((resolve) => {
          const started = performance.now();
          new MutationObserver((_, observer) => {
            const text = document.querySelector('#script-check').textContent;
            const fields = document.querySelector('#suggested-fields').textContent;
            if (text && fields) {
              observer.disconnect();
              resolve(performance.now() - started);
            }
          }).observe(document.querySelector('#script-check').parentElement, {
            childList: true, subtree: true, characterData: true,
          });
        });
      });
      // A paste event carrying the text, as the clipboard would deliver it.
      await page.evaluate((text) => {
        const data = new DataTransfer();
        data.setData('text/plain', text);
        document.querySelector('#script-editor .cm-content').dispatchEvent(
          new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      }, script);
      pasteToCheckMs = Math.round(await page.evaluate(() => window.checkShown));
    } else {
      await page.evaluate((text) => {
        const box = document.querySelector('#script');
        box.value = text;
        box.dispatchEvent(new Event('input', { bubbles: true }));
      }, script);
    }
    await sleep(Number(process.env.SETTLE_MS || 1500));
    await instrument(page);
    let inEditor = null;
    if (hasEditor) {
      await page.locator('#script-editor .cm-content').focus();
      await page.keyboard.press('Control+End');
      inEditor = await typeKeys(page);
    }
    await page.evaluate(() => {
      const more = document.querySelector('#more-options');
      if (more) more.open = true;
    });
    await page.focus('#skill-name');
    const inOtherField = await typeKeys(page);
    return { web: webDir, weight, pasteToCheckMs, inEditor, inOtherField };
  } finally {
    await context.close();
    service.stop();
  }
}

const browser = await launchBrowser();
try {
  for (const dir of webDirs) console.log(JSON.stringify(await measure(browser, dir)));
} finally {
  await browser.close();
}
