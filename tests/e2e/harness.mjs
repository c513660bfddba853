// Shared pieces of the browser tests: the service under test in a throw-away
// folder, Debian's Chromium, a fake chat-completions server and polling checks.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '..', '..');

export const binary = path.resolve(
  process.env.SKILL_BINARY || path.join(repoRoot, 'build', 'skill-convertor'));
export const outputDir = path.resolve(
  process.env.E2E_OUTPUT || path.join(repoRoot, 'build', 'e2e-output'));

// How long one step (a wait for text, a click, a reply) may take.
export const STEP_MS = 5000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A loopback port that was free a moment ago: bound with port 0, then released.
export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// The service's environment: a home of its own (no model settings file), the
// fake-opener folder first on PATH, no model variables, loopback never proxied.
function serviceEnv(home, bin) {
  const env = { ...process.env, HOME: home, PATH: `${bin}:${process.env.PATH || ''}` };
  for (const name of Object.keys(env)) {
    if (/^(GLM_|ANTHROPIC_|OPENAI_)/.test(name) || name === 'API_TIMEOUT_MS') {
      delete env[name];
    }
  }
  env.no_proxy = '127.0.0.1';
  env.NO_PROXY = '127.0.0.1';
  return env;
}

async function waitForConfig(baseUrl, child, deadlineMs) {
  const deadline = Date.now() + deadlineMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null || child.signalCode !== null) {
      return false;
    }
    try {
      const res = await fetch(`${baseUrl}/api/config`, { signal: AbortSignal.timeout(1000) });
      if (res.ok) {
        await res.json();
        return true;
      }
    } catch {
      // Not listening yet.
    }
    await sleep(50);
  }
  return false;
}

function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) {
    return Promise.resolve();
  }
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      if (child.exitCode === null && child.signalCode === null) {
        process.kill(child.pid, 'SIGKILL');
      }
    }, 3000);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    process.kill(child.pid);
  });
}

// Starts `skill-convertor -serve` in a fresh folder holding a copy of web/
// (with the vendor/ that `make build` fills). Returns the folder layout, the
// base URL and stop(), which ends the process by its pid and removes the
// folder.
export async function startService() {
  assert.ok(fs.existsSync(binary), `service binary not found: ${binary}`);
  const webDir = path.join(repoRoot, 'web');
  assert.ok(fs.existsSync(path.join(webDir, 'vendor')),
    `${webDir}/vendor not found: the page's libraries are missing; run 'make build' first`);
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'skill-e2e-'));
  const home = path.join(root, 'home');
  const bin = path.join(root, 'bin');
  const work = path.join(root, 'work');
  const skillRoot = path.join(root, 'skill-root');
  for (const dir of [home, bin, work, skillRoot]) {
    fs.mkdirSync(dir, { recursive: true });
  }
  // The page with its libraries in vendor/, without the npm project they come from.
  fs.cpSync(webDir, path.join(work, 'web'), {
    recursive: true,
    filter: (src) => path.basename(src) !== 'node_modules',
  });

  let lastOutput = '';
  for (let attempt = 0; attempt < 4; attempt++) {
    const port = await freePort();
    const child = spawn(binary, ['-serve', '-host', '127.0.0.1', '-port', String(port)], {
      cwd: work,
      env: serviceEnv(home, bin),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    child.stdout.on('data', (chunk) => { output += chunk; });
    child.stderr.on('data', (chunk) => { output += chunk; });
    child.on('error', (err) => { output += String(err); });
    const baseUrl = `http://127.0.0.1:${port}`;
    if (await waitForConfig(baseUrl, child, STEP_MS)) {
      return {
        baseUrl,
        root,
        home,
        bin,
        work,
        skillRoot,
        pid: child.pid,
        output: () => output,
        async stop() {
          await stopChild(child);
          fs.rmSync(root, { recursive: true, force: true });
        },
      };
    }
    // Another process may have taken the port in between: try a new one.
    await stopChild(child);
    lastOutput = output;
  }
  fs.rmSync(root, { recursive: true, force: true });
  throw new Error(`service did not start:\n${lastOutput}`);
}

// Puts an executable `xdg-open` first on the service's PATH that appends each
// of its arguments as one line to the returned log file.
export function installFakeOpener(service) {
  const log = path.join(service.root, 'opener.log');
  const script = path.join(service.bin, 'xdg-open');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${log}'\n`, { mode: 0o755 });
  return log;
}

// A stand-in for an OpenAI-compatible model: every POST to
// /v1/chat/completions gets one fixed proposal, after `delayMs` when given
// (so that a test can watch the page wait). Requests are recorded, and so is
// each one whose caller went away before the answer (`abandoned()`).
export function startFakeModel({ delayMs = 0 } = {}) {
  const requests = [];
  let abandoned = 0;
  const reply = JSON.stringify({
    choices: [{
      message: {
        content: JSON.stringify({ tool_name: 'orders_from_model', tool_description: '来自模型' }),
      },
    }],
  });
  const server = http.createServer((req, res) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => { body += chunk; });
    res.on('close', () => {
      if (!res.writableEnded) abandoned += 1;
    });
    req.on('end', () => {
      requests.push({ method: req.method, url: req.url, headers: req.headers, body });
      if (req.method === 'POST' && req.url === '/v1/chat/completions') {
        setTimeout(() => {
          res.writeHead(200, { 'content-type': 'application/json' });
          res.end(reply);
        }, delayMs);
      } else {
        res.writeHead(404, { 'content-type': 'application/json' });
        res.end('{"error":"not found"}');
      }
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({
        baseUrl: `http://127.0.0.1:${port}/v1`,
        requests,
        abandoned: () => abandoned,
        close: () => new Promise((done) => {
          server.closeAllConnections();
          server.close(() => done());
        }),
      });
    });
  });
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage',
      '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
    timeout: 15000,
  });
}

// Opens the page in a fresh context (no remembered form), waits until the AI
// settings have been read, and records uncaught page errors, API requests
// and the address of every request the page makes.
// "更多选项" is opened unless `moreOptions` is false, so that every field can be filled.
export async function openPage(browser, service, { viewport = { width: 1280, height: 900 }, moreOptions = true } = {}) {
  const context = await browser.newContext({ viewport, acceptDownloads: true });
  context.setDefaultTimeout(STEP_MS);
  const page = await context.newPage();
  const pageErrors = [];
  const convertBodies = [];
  const requestUrls = [];
  page.on('pageerror', (err) => pageErrors.push(String(err)));
  page.on('request', (req) => {
    requestUrls.push(req.url());
    if (new URL(req.url()).pathname === '/api/convert' && req.method() === 'POST') {
      convertBodies.push(JSON.parse(req.postData() || 'null'));
    }
  });
  await page.goto(`${service.baseUrl}/`);
  await page.waitForFunction(
    () => !/正在读取/.test(document.querySelector('#ai-settings')?.textContent ?? '正在读取'),
    null, { timeout: STEP_MS });
  if (moreOptions) {
    await page.evaluate(() => { document.querySelector('#more-options').open = true; });
  }
  return {
    context,
    page,
    pageErrors,
    convertBodies,
    requestUrls,
    async close() {
      await context.close();
      assert.deepEqual(pageErrors, [], 'uncaught errors on the page');
    },
  };
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// The entries of a zip as its central directory lists them, each inflated
// with Node's zlib and its checksum verified: [{ name, date, time, data }].
export function readZipEntries(buf) {
  const end = buf.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  assert.ok(end >= 0, 'end of central directory record');
  const entries = [];
  let at = buf.readUInt32LE(end + 16);
  for (let i = buf.readUInt16LE(end + 10); i > 0; i--) {
    assert.equal(buf.readUInt32LE(at), 0x02014b50, 'central directory header');
    const method = buf.readUInt16LE(at + 10);
    const nameLength = buf.readUInt16LE(at + 28);
    const name = buf.toString('utf8', at + 46, at + 46 + nameLength);
    const local = buf.readUInt32LE(at + 42);
    const start = local + 30 + buf.readUInt16LE(local + 26) + buf.readUInt16LE(local + 28);
    const packed = buf.subarray(start, start + buf.readUInt32LE(at + 20));
    const data = method === 8 ? zlib.inflateRawSync(packed) : Buffer.from(packed);
    assert.equal(crc32(data), buf.readUInt32LE(at + 16), `checksum of ${name}`);
    entries.push({ name, time: buf.readUInt16LE(at + 12), date: buf.readUInt16LE(at + 14), data });
    at += 46 + nameLength + buf.readUInt16LE(at + 30) + buf.readUInt16LE(at + 32);
  }
  return entries;
}

// The files of a zip by name (folders left out).
export function readZip(buf) {
  return new Map(readZipEntries(buf).filter((e) => !e.name.endsWith('/')).map((e) => [e.name, e.data]));
}

// Polls `read` until `check` accepts its value; fails with the last value seen.
export async function eventually(read, check, what, timeout = STEP_MS) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    last = await read();
    if (check(last)) {
      return last;
    }
    if (Date.now() > deadline) {
      assert.fail(`${what}: timed out after ${timeout} ms; last value: ${JSON.stringify(last)}`);
    }
    await sleep(50);
  }
}

function matches(text, expected) {
  if (expected instanceof RegExp) {
    return expected.test(text);
  }
  return text === expected;
}

// Waits until the trimmed text of `selector` equals `expected` (or matches it).
export function waitText(page, selector, expected, timeout = STEP_MS) {
  return eventually(
    async () => ((await page.locator(selector).textContent({ timeout })) ?? '').trim(),
    (text) => matches(text, expected),
    `text of ${selector} should be ${expected}`,
    timeout);
}

// The trimmed texts of the list items under `selector`.
export async function itemTexts(page, selector) {
  return (await page.locator(`${selector} > li`).allTextContents()).map((t) => t.trim());
}

// Puts `text` into the script as a loaded file would: into the form's #script, which the
// editor follows.
export async function setScript(page, text) {
  await page.evaluate((value) => {
    const script = document.querySelector('#script');
    script.value = value;
    script.dispatchEvent(new Event('input', { bubbles: true }));
  }, text);
}

// The script editor's editable area, for typing into it.
export function scriptEditor(page) {
  return page.locator('#script-editor .cm-content');
}

// The text the file view shows: its lines, as CodeMirror draws them.
export function shownFile(page) {
  return page.locator('#file-content .cm-content').evaluate(
    (content) => [...content.querySelectorAll('.cm-line')].map((line) => line.textContent).join('\n'));
}

// The data-file attributes of the file tabs, in page order.
export function tabFiles(page) {
  return page.locator('#file-tabs [data-file]').evaluateAll(
    (buttons) => buttons.map((b) => b.getAttribute('data-file')));
}

export function fileOrder(tool) {
  return ['SKILL.toml', 'SKILL.md', `scripts/${tool}.js`,
    'references/implementation-notes.md', 'assets/notes.md'];
}

// Writes a screenshot (the whole page unless `fullPage` is false) under the
// output folder; with UPDATE_SCREENSHOT=1 and `docs` naming a file, also
// refreshes docs/<docs>, the pictures the README shows.
export async function saveScreenshot(page, name, { fullPage = true, docs = '' } = {}) {
  fs.mkdirSync(outputDir, { recursive: true });
  const file = path.join(outputDir, name);
  // Clicks may have scrolled the page or a scrolling panel: show everything from its top.
  await page.evaluate(() => {
    window.scrollTo(0, 0);
    for (const el of document.querySelectorAll('*')) {
      if (el.scrollTop) el.scrollTop = 0;
    }
  });
  await page.screenshot({ path: file, fullPage });
  if (docs && process.env.UPDATE_SCREENSHOT === '1') {
    fs.mkdirSync(path.join(repoRoot, 'docs'), { recursive: true });
    fs.copyFileSync(file, path.join(repoRoot, 'docs', docs));
  }
  return file;
}

// Writes a screenshot of the element `locator` shows under the output folder;
// with UPDATE_SCREENSHOT=1 and `docs` naming a file, also refreshes docs/<docs>.
export async function savePartScreenshot(locator, name, { docs = '' } = {}) {
  fs.mkdirSync(outputDir, { recursive: true });
  const file = path.join(outputDir, name);
  await locator.screenshot({ path: file });
  if (docs && process.env.UPDATE_SCREENSHOT === '1') {
    fs.copyFileSync(file, path.join(repoRoot, 'docs', docs));
  }
  return file;
}

// Lists every file below `dir`, relative to it; [] when it does not exist.
export function listFiles(dir) {
  if (!fs.existsSync(dir)) {
    return [];
  }
  return fs.readdirSync(dir, { recursive: true }).map(String).sort();
}

// Registers hooks that start the service and a browser before the suite's
// tests and stop both after them; the returned object holds the two once
// started (`env.service`, `env.browser`).
export function useServiceAndBrowser(before, after) {
  const env = { service: null, browser: null };
  before(async () => {
    env.service = await startService();
    env.browser = await launchBrowser();
  }, { timeout: 40000 });
  after(async () => {
    await env.browser?.close();
    await env.service?.stop();
  });
  return env;
}
