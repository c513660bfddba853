// Real conversions from the page: the result view, the blocking reason, writing
// the package and opening its folder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  eventually, fileOrder, installFakeOpener, itemTexts, listFiles, openPage, saveScreenshot,
  setScript, shownFile, tabFiles, useServiceAndBrowser, waitText,
} from './harness.mjs';

const TEST = { timeout: 20000 };

// A script that reads two arguments, calls the network and returns two known fields.
const ORDERS_SCRIPT = [
  'const { keyword } = args;',
  "const res = await fetch('/api/orders?q=' + encodeURIComponent(keyword) + '&size=' + args.pageSize);",
  'const rows = await res.json();',
  'return { source: location.href, rows };',
].join('\n');

// Clicks #convert and returns the reply the page received. The real
// conversion is told apart from previews still in flight by asking for the
// model or for a write, which a preview never does.
async function convertAndWait(page) {
  const [response] = await Promise.all([
    page.waitForResponse((res) => {
      const req = res.request();
      if (new URL(req.url()).pathname !== '/api/convert' || req.method() !== 'POST') {
        return false;
      }
      const body = JSON.parse(req.postData() || '{}');
      return body.use_ai === true || body.write === true;
    }),
    page.click('#convert'),
  ]);
  const reply = await response.json();
  await waitText(page, '#result-kind', '结果');
  return reply;
}

describe('conversion', () => {
  const env = useServiceAndBrowser(before, after);

  it('shows validation, risks, contract and the five files of a pasted script', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      // Trailing line feeds are cut to one in the packaged script.
      await setScript(page, `${ORDERS_SCRIPT}\n\n\n`);
      await page.fill('#skill-name', 'orders');
      await page.fill('#skill-domain', 'shop.example.com');
      await page.check('#use-ai');
      const reply = await convertAndWait(page);

      await waitText(page, '#out-skill-name', 'orders');
      await waitText(page, '#out-target-dir', 'skills/orders');
      // No key anywhere: the model is skipped and the page says why.
      await waitText(page, '#out-ai', /^未使用 AI：没有配置 API 密钥/);
      await waitText(page, '#out-ai-detail', 'missing AI api_key');
      await waitText(page, '#outcome-text', '仅预览，未写入磁盘');
      assert.ok(await page.locator('#out-blocking').isHidden());
      assert.equal(await page.locator('#status').textContent(), '');
      assert.ok(await page.locator('#error').isHidden());
      assert.ok(await page.locator('#open-dir').isDisabled(), 'nothing written, nothing to open');

      assert.deepEqual(await itemTexts(page, '#out-validation'), [
        'PASS: 基础文件结构字段已生成',
        'PASS: kind 已固定为 browser_script',
        'PASS: 命令参数已映射为 [tools.args]',
        'PASS: expected_domain 已在 contract 中声明为 shop.example.com',
        'WARN: 存在高风险文本片段，需人工复核',
      ]);
      assert.deepEqual(
        await page.locator('#out-validation > li').evaluateAll((lis) => lis.map((li) => li.className)),
        ['pass', 'pass', 'pass', 'pass', 'warn']);
      assert.deepEqual(await itemTexts(page, '#out-risks'), ['network_like: 检测到可疑片段 fetch(']);

      const contract = await page.locator('#out-contract').textContent();
      for (const part of ['shop.example.com', 'extract_orders', 'keyword', 'pageSize', 'source', 'rows',
        'blocked_page: 登录/验证码/反爬场景要抛错', 'partial_data: 数据不足要在注释或结果中说明']) {
        assert.ok(contract.includes(part), `#out-contract should mention ${part}: ${contract}`);
      }

      const order = fileOrder('extract_orders');
      assert.deepEqual(await tabFiles(page), order);
      assert.deepEqual(Object.keys(reply.files).sort(), [...order].sort());
      assert.equal(reply.files['scripts/extract_orders.js'], `${ORDERS_SCRIPT}\n`);
      for (const file of order) {
        await page.click(`#file-tabs [data-file="${file}"]`);
        assert.equal(await shownFile(page), reply.files[file],
          `text shown for ${file}`);
      }
      await page.click('#file-tabs [data-file="scripts/extract_orders.js"]');
      assert.equal(await shownFile(page), `${ORDERS_SCRIPT}\n`);

      // The download button hands out the selected file's exact text.
      const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.click('#download-file'),
      ]);
      assert.equal(download.suggestedFilename(), 'scripts_extract_orders.js');
      const saved = await download.path();
      assert.equal(fs.readFileSync(saved, 'utf8'), `${ORDERS_SCRIPT}\n`);

      await page.click('#file-tabs [data-file="SKILL.toml"]');
      await saveScreenshot(page, 'result.png');
      await saveScreenshot(page, 'result-desktop.png', { fullPage: false });
      assert.deepEqual(listFiles(path.join(env.service.work, 'skills')), []);
    } finally {
      await ui.close();
    }
  });

  it('warns with the blocking reason in full mode when no field is known', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      await setScript(page, 'const title = document.title;\nreturn title;');
      await page.selectOption('#preferred-mode', 'full');
      await page.check('#use-ai');
      const reply = await convertAndWait(page);
      assert.deepEqual(reply.metadata.skill_contract.artifact_fields, []);

      await waitText(page, '#out-blocking', '无法可靠推断 artifact_fields，建议补充脚本返回字段说明');
      assert.ok(await page.locator('#out-blocking').isVisible());
      await waitText(page, '#out-ai-detail', 'missing AI api_key');
      const validation = await itemTexts(page, '#out-validation');
      assert.equal(validation.at(-1), 'WARN: 当前未识别到结构化 artifact 字段，建议手工补充');
      assert.deepEqual(await itemTexts(page, '#out-risks'), []);

      // Back in compact mode the next preview drops the warning.
      await page.selectOption('#preferred-mode', 'compact');
      await waitText(page, '#result-kind', '预览');
      await eventually(() => page.locator('#out-blocking').isHidden(), (hidden) => hidden,
        '#out-blocking hidden in compact mode');
    } finally {
      await ui.close();
    }
  });

  it('writes the package and opens its folder with the desktop opener', TEST, async () => {
    const log = installFakeOpener(env.service);
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      await setScript(page, ORDERS_SCRIPT);
      await page.fill('#skill-name', 'orders');
      await page.fill('#skill-root', env.service.skillRoot);
      await page.check('#write');
      await page.uncheck('#use-ai');
      const reply = await convertAndWait(page);

      const target = path.join(env.service.skillRoot, 'orders');
      await waitText(page, '#out-target-dir', target);
      const order = fileOrder('extract_orders');
      assert.deepEqual(listFiles(target).filter((f) => order.includes(f)).sort(), [...order].sort());
      for (const file of order) {
        assert.equal(fs.readFileSync(path.join(target, file), 'utf8'), reply.files[file], `${file} on disk`);
      }

      assert.ok(await page.locator('#open-dir').isEnabled());
      await page.click('#open-dir');
      await eventually(() => page.locator('#open-dir-status').textContent(), (t) => t.includes(target),
        '#open-dir-status names the opened folder');
      assert.equal(fs.readFileSync(log, 'utf8'), `${target}\n`);

      // A folder that is gone: the service's error is shown and nothing is run.
      fs.rmSync(target, { recursive: true, force: true });
      await page.click('#open-dir');
      await eventually(() => page.locator('#open-dir-status').textContent(),
        (t) => t.includes('target directory not found'), '#open-dir-status shows the error');
      assert.equal(fs.readFileSync(log, 'utf8'), `${target}\n`);
    } finally {
      await ui.close();
    }
  });
});
