// The trial run in the page: the script on a saved page in a sandboxed frame, with no request
// leaving the frame, the page's own scripts dead, and the page answering while a run loops.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  eventually, itemTexts, openPage, savePartScreenshot, setScript, useServiceAndBrowser, waitText,
} from './harness.mjs';

const TEST = { timeout: 40000 };
const FIXTURE = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures', 'product-list.html');

const PRODUCTS = `const limit = Number(args.limit ?? 10);
const cards = [...document.querySelectorAll('.product-card')];
console.log('cards', cards.length);
console.warn({ marker: document.documentElement.dataset.marker ?? null, ran: window.pageScriptRan ?? null });
const items = cards.slice(0, limit).map((card) => ({
  sku: card.dataset.sku,
  title: card.querySelector('.product-link').textContent.trim(),
  price: card.querySelector('.price').textContent.trim(),
}));
return { total: items.length, items };
`;

// Every way out: the service's API by fetch, XHR, an image, a web socket and server-sent events,
// then a request to another host, whose refusal is the run's error.
const REQUESTS = `const tries = {};
const attempts = {
  fetch: () => fetch(args.api + '/api/config'),
  xhr: () => new Promise((resolve, reject) => {
    const x = new XMLHttpRequest();
    x.onload = resolve;
    x.onerror = () => reject(new Error('xhr'));
    x.open('GET', args.api + '/api/config');
    x.send();
  }),
  image: () => new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = resolve;
    image.onerror = () => reject(new Error('image'));
    image.src = args.api + '/index.html';
  }),
  socket: () => new Promise((resolve, reject) => {
    const socket = new WebSocket(args.api.replace('http', 'ws') + '/api/config');
    socket.onopen = resolve;
    socket.onerror = () => reject(new Error('socket'));
  }),
  events: () => new Promise((resolve, reject) => {
    const source = new EventSource(args.api + '/api/config');
    source.onopen = resolve;
    source.onerror = () => { source.close(); reject(new Error('events')); };
  }),
};
for (const [name, attempt] of Object.entries(attempts)) {
  try { await attempt(); tries[name] = 'reached'; } catch { tries[name] = 'refused'; }
}
console.log(JSON.stringify(tries));
const page = await fetch('https://example.com/');
return page.status;
`;

const SMALL_PAGE = '<!doctype html><title>小页面</title><p class="x">一段文字</p>';

// Fills the script and waits until the preview's contract gave the trial panel an input for `arg`.
async function scriptWithArgument(page, script, arg) {
  await setScript(page, script);
  await page.locator('#trial-args input[data-name="' + arg + '"]').waitFor();
}

describe('trial run', () => {
  const env = useServiceAndBrowser(before, after);

  it('runs the script on a saved page without its own scripts and offers the row keys as result fields', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      await scriptWithArgument(page, PRODUCTS, 'limit');
      await page.fill('#trial-args input[data-name="limit"]', '2');
      await page.setInputFiles('#trial-page-file', FIXTURE);
      await waitText(page, '#trial-page-info', /^已载入：product-list\.html（\d/);
      await page.click('#trial-run');
      await waitText(page, '#trial-status', /^已完成，用时 \d+ 毫秒$/);

      const tree = page.locator('#trial-value');
      await eventually(() => tree.textContent(), (t) => t.includes('蓝色水杯') && t.includes('¥45.00'),
        'the rows are in the tree');
      assert.ok(!(await tree.textContent()).includes('绿色背包'), 'limit 2 (JSON) reached the script');
      assert.match(await tree.locator('summary').first().textContent(), /对象，2 个键/);
      // The page's <script>, onload, onerror, javascript: link, <noscript> and <iframe> did nothing.
      assert.deepEqual(await itemTexts(page, '#trial-console'), ['log cards 3', 'warn {marker: null, ran: null}']);
      assert.equal(await page.evaluate(() => document.documentElement.dataset.marker), undefined);
      await savePartScreenshot(page.locator('#trial-panel'), 'trial.png', { docs: 'trial.png' });

      // By keyboard: the keys of the rows inside { total, items } go to 结果字段.
      await page.focus('#trial-use-fields');
      await page.keyboard.press('Enter');
      assert.equal(await page.inputValue('#artifact-fields'), 'sku, title, price');
      assert.equal(await page.locator('#trial-frame-host iframe').count(), 0, 'the frame is gone after the run');
    } finally {
      await ui.close();
    }
  });

  it('stops a script that never ends at the time limit while the page keeps answering', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      await setScript(page, 'console.log("start");\nfor (;;) {}\n');
      await page.fill('#trial-page-text', SMALL_PAGE);
      await waitText(page, '#trial-page-info', /^已载入：粘贴的 HTML/);
      await page.fill('#trial-limit', '2');
      await page.click('#trial-run');
      await waitText(page, '#trial-status', '运行中…');
      // While the frame loops, the page still takes clicks and typing.
      await page.click('#more-options > summary');
      assert.equal(await page.evaluate(() => document.querySelector('#more-options').open), false);
      await page.click('#more-options > summary');
      await page.fill('#skill-name', 'still-answering');
      assert.equal(await page.inputValue('#skill-name'), 'still-answering');
      assert.equal(await page.locator('#trial-status').textContent(), '运行中…');
      await waitText(page, '#trial-status', '已在 2 秒时停止', 10000);
      assert.match(await page.locator('#trial-error-text').textContent(), /时限内没有结束/);
      assert.equal(await page.locator('#trial-frame-host iframe').count(), 0);

      // 停止 ends a run at once.
      await page.fill('#trial-limit', '60');
      await page.click('#trial-run');
      await waitText(page, '#trial-status', '运行中…');
      await page.click('#trial-stop');
      await waitText(page, '#trial-status', '已停止');
      assert.equal(await page.locator('#trial-frame-host iframe').count(), 0);
    } finally {
      await ui.close();
    }
  });

  it('refuses every request from the trial script and sends nothing to the service', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      await scriptWithArgument(page, REQUESTS, 'api');
      await page.fill('#trial-args input[data-name="api"]', env.service.baseUrl);
      await page.fill('#trial-page-text', SMALL_PAGE);

      // Every request from now on, with how it ended.
      const started = [];
      const answered = [];
      const refused = new Map();
      page.on('request', (req) => started.push(req.url()));
      page.on('requestfinished', (req) => answered.push(req.url()));
      page.on('requestfailed', (req) => refused.set(req.url(), req.failure()?.errorText));

      await page.click('#trial-run');
      await waitText(page, '#trial-status', '出错');
      assert.equal(await page.locator('#trial-error-text').textContent(), 'TypeError: Failed to fetch');
      const lines = REQUESTS.split('\n');
      const line = lines.findIndex((l) => l.includes("fetch('https://example.com/')")) + 1;
      const column = lines[line - 1].indexOf('fetch(') + 1;
      assert.equal(await page.locator('#trial-error-place').textContent(), `脚本第 ${line} 行第 ${column} 列`);
      assert.deepEqual(await itemTexts(page, '#trial-console'),
        ['log {"fetch":"refused","xhr":"refused","image":"refused","socket":"refused","events":"refused"}']);

      // The image is the one request the browser lists, and it never left: the policy refused it.
      assert.deepEqual(answered, []);
      for (const url of started) {
        await eventually(() => refused.get(url), (reason) => reason !== undefined, `the end of ${url}`);
        assert.equal(refused.get(url), 'csp', `${url} was refused by the frame's policy`);
      }

      // A syntax error names its place too.
      await setScript(page, 'const a = 1;\nconst b = = 2;\n');
      await page.click('#trial-run');
      await waitText(page, '#trial-status', '出错');
      assert.match(await page.locator('#trial-error-text').textContent(), /^SyntaxError: /);
      assert.equal(await page.locator('#trial-error-place').textContent(), '脚本第 2 行第 11 列');
    } finally {
      await ui.close();
    }
  });
});
