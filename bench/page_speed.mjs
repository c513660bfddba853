// Keystroke latency of the page in Chromium with a 1 MB script loaded: real key presses in a
// field other than the script, 50 ms apart (a fast typist), timed inside the page from the
// keydown event to the end of the page's input handlers and to the next frame, and the local
// storage writes the keystrokes cause. Run one page folder or two side by side (an older web/,
// for instance), each against the same binary.
//
// Usage: node bench/page_keystroke.mjs [binary] [web dir] [other web dir]
//   (defaults: build/skill-convertor, web/; playwright-core comes from tests/e2e)
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(repoRoot, 'tests', 'e2e', 'package.json'));
const { chromium } = require('playwright-core');

const binary = path.resolve(process.argv[2] || path.join(repoRoot, 'build', 'skill-convertor'));
const webDirs = [process.argv[3] || path.join(repoRoot, 'web'), process.argv[4]].filter(Boolean);
const KEYS = 60;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function startService(webDir) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'skill-keys-'));
  fs.cpSync(webDir, path.join(work, 'web'), {
    recursive: true, filter: (src) => path.basename(src) !== 'node_modules',
  });
  const port = 20000 + Math.floor(Math.random() * 20000);
  const child = spawn(binary, ['-serve', '-host', '127.0.0.1', '-port', String(port)],
    { cwd: work, stdio: 'ignore', env: { ...process.env, HOME: work } });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(`${base}/api/config`)).ok) break;
    } catch {
      await sleep(50);
    }
  }
  return { base, stop: () => { process.kill(child.pid); fs.rmSync(work, { recursive: true, force: true }); } };
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5).toFixed(1), p95: at(0.95).toFixed(1), max: sorted.at(-1).toFixed(1) };
}

async function measure(browser, webDir) {
  const service = await startService(webDir);
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  try {
    await page.goto(`${service.base}/`);
    await page.waitForSelector('#script');
    // A 1 MB script, put in as a paste would: one input event.
    const line = 'rows.push({ title: cells[0].textContent, price: cells[1].textContent }); // padding\n';
    const script = line.repeat(Math.ceil((1 << 20) / line.length));
    await page.evaluate((text) => {
      const box = document.querySelector('#script');
      box.value = text;
      box.dispatchEvent(new Event('input', { bubbles: true }));
    }, script);
    await sleep(1500);
    await page.evaluate(() => {
      const more = document.querySelector('#more-options');
      if (more) more.open = true;
      window.keyTimes = [];
      window.storageWrites = 0;
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function count(...args) {
        window.storageWrites += 1;
        return setItem.apply(this, args);
      };
      window.handlerTimes = [];
      let start = 0;
      document.addEventListener('keydown', (event) => { start = event.timeStamp; }, true);
      // Listeners on the document run after the page's own (on the form and its fields).
      document.addEventListener('input', () => {
        const from = start;
        window.handlerTimes.push(performance.now() - from);
        requestAnimationFrame(() => window.keyTimes.push(performance.now() - from));
      });
    });
    await page.focus('#skill-name');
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
      web: webDir, keys: KEYS, toNextFrameMs: summary(keyTimes), handlersMs: summary(handlerTimes),
      storageWrites, typingSeconds: seconds.toFixed(1),
    };
  } finally {
    await page.close();
    service.stop();
  }
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'],
});
try {
  for (const dir of webDirs) console.log(JSON.stringify(await measure(browser, dir)));
} finally {
  await browser.close();
}
