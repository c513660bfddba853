// Conversions with model assistance from the page: a fake model that answers,
// and one that cannot be reached.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  eventually, fileOrder, freePort, launchBrowser, openPage, scriptEditor, setScript,
  startFakeModel, startService, tabFiles, waitText,
} from './harness.mjs';

const TEST = { timeout: 20000 };
const SCRIPT = 'const rows = [...document.querySelectorAll(".order")];\nreturn { rows };';

describe('model assistance', () => {
  let service;
  let browser;
  let model;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    // Slow enough to watch the page wait, quick enough to keep the suite short.
    model = await startFakeModel({ delayMs: 1500 });
  }, { timeout: 40000 });

  after(async () => {
    await browser?.close();
    await service?.stop();
    await model?.close();
  });

  it('uses the model given as override and shows that it did', TEST, async () => {
    const ui = await openPage(browser, service);
    const { page } = ui;
    try {
      await page.check('#use-ai');
      await page.fill('#ai-base-url', model.baseUrl);
      await page.fill('#ai-api-key', 'k-test');
      await page.fill('#ai-model', 'fake-model');
      await page.fill('#ai-timeout', '5');
      await page.fill('#skill-name', 'orders');
      await setScript(page, SCRIPT);
      await waitText(page, '#result-kind', '预览');
      assert.equal(model.requests.length, 0, 'a preview must not ask the model');

      // Ctrl+Enter converts; while the model thinks the page says so and a
      // second request cannot be sent.
      await scriptEditor(page).focus();
      await page.keyboard.press('Control+Enter');
      await waitText(page, '#status', /^转换中…/);
      assert.ok(await page.locator('#convert').isDisabled());
      await page.keyboard.press('Control+Enter');
      await page.evaluate(() => document.querySelector('#convert').click());

      await waitText(page, '#result-kind', '结果');
      await waitText(page, '#out-ai', 'AI 已使用');
      assert.equal(await page.locator('#status').textContent(), '');
      assert.ok(await page.locator('#convert').isEnabled());
      assert.deepEqual(await tabFiles(page), fileOrder('orders_from_model'));
      assert.ok((await page.locator('#out-contract').textContent()).includes('orders_from_model'));

      assert.equal(model.requests.length, 1, 'exactly one model request');
      const [request] = model.requests;
      assert.equal(request.url, '/v1/chat/completions');
      assert.equal(request.headers.authorization, 'Bearer k-test');
      assert.equal(JSON.parse(request.body).model, 'fake-model');

      // The key is sent, never remembered.
      const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }));
      assert.ok(!stored.includes('k-test'), `the key was stored: ${stored}`);
      await page.reload();
      assert.equal(await page.inputValue('#ai-api-key'), '');
      assert.equal(await page.inputValue('#ai-base-url'), model.baseUrl);
    } finally {
      await ui.close();
    }
  });

  it('ticks "使用 AI" only when the settings and overrides are complete', TEST, async () => {
    const ui = await openPage(browser, service);
    const { page } = ui;
    try {
      // No key anywhere: off, and the status line says why.
      assert.equal(await page.isChecked('#use-ai'), false);
      await waitText(page, '#ai-settings dd span.off', '未启用（未配置 API 密钥）');
      // The status line follows the overrides as they are typed.
      await page.fill('#ai-base-url', model.baseUrl);
      await waitText(page, '#ai-settings dd span.off', '未启用（未配置 API 密钥）');
      await page.fill('#ai-api-key', 'k-test');
      await waitText(page, '#ai-settings dd span.on', '已启用（使用本次覆盖设置）');
      assert.equal(await page.isChecked('#use-ai'), true);
      await page.fill('#ai-api-key', '');
      await waitText(page, '#ai-settings dd span.off', '未启用（未配置 API 密钥）');
      assert.equal(await page.isChecked('#use-ai'), false);
      await page.fill('#ai-base-url', 'ftp://example.invalid');
      await page.fill('#ai-api-key', 'k-test');
      await waitText(page, '#ai-settings dd span.off', /^未启用（Base URL 无效/);
    } finally {
      await ui.close();
    }
  });

  it('cancels a conversion waiting for the model, on the service too', TEST, async () => {
    const ui = await openPage(browser, service);
    const { page } = ui;
    // A model that would think for a long time: the cancel, not its answer, ends the wait.
    const slow = await startFakeModel({ delayMs: 15000 });
    try {
      await page.fill('#ai-base-url', slow.baseUrl);
      await page.fill('#ai-api-key', 'k-test');
      await setScript(page, SCRIPT);
      await waitText(page, '#result-kind', '预览');
      await page.check('#write');
      await page.fill('#skill-root', service.skillRoot);
      await page.fill('#skill-name', 'cancelled');
      await page.click('#convert');
      await waitText(page, '#status', /^转换中…/);
      await eventually(() => slow.requests.length, (n) => n > 0, 'the model was asked');
      assert.ok(await page.locator('#cancel').isVisible());
      await page.click('#cancel');
      await waitText(page, '#outcome-text', '已取消。没有写入任何文件');
      assert.equal(await page.locator('#status').textContent(), '');
      assert.ok(await page.locator('#cancel').isHidden());
      assert.ok(await page.locator('#convert').isEnabled());
      assert.equal(await page.locator('#result-kind').textContent(), '已过期');
      // The service hangs up on the model instead of waiting out its answer, and writes nothing.
      await eventually(() => slow.abandoned(), (n) => n === 1, 'the service left the model', 10000);
      assert.ok(!fs.existsSync(path.join(service.skillRoot, 'cancelled')));
    } finally {
      await ui.close();
      await slow.close();
    }
  });

  it('falls back with the reason when the model cannot be reached', TEST, async () => {
    const closed = await freePort();
    const ui = await openPage(browser, service);
    const { page } = ui;
    try {
      await page.check('#use-ai');
      await page.fill('#ai-base-url', `http://127.0.0.1:${closed}/v1`);
      await page.fill('#ai-api-key', 'k-test');
      await page.fill('#ai-timeout', '3');
      await setScript(page, SCRIPT);
      await page.click('#convert');
      await waitText(page, '#result-kind', '结果');
      await waitText(page, '#out-ai', /^未使用 AI：无法连接模型服务/);
      await waitText(page, '#out-ai-detail', /^request failed/);
      assert.deepEqual(await tabFiles(page), fileOrder('extract_converted_skill'));
      await eventually(() => page.locator('#error').isHidden(), (hidden) => hidden, '#error hidden');
    } finally {
      await ui.close();
    }
  });
});
