// The page itself: the AI settings, the live preview, API errors and the ways a
// script gets into the form.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  eventually, fileOrder, listFiles, openPage, saveScreenshot, tabFiles, useServiceAndBrowser,
  waitText,
} from './harness.mjs';

const TEST = { timeout: 20000 };

describe('page', () => {
  const env = useServiceAndBrowser(before, after);

  it('shows the effective AI settings, the key only masked', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    try {
      const text = await ui.page.locator('#ai-settings').textContent();
      for (const part of ['未启用', 'https://open.bigmodel.cn/api/paas/v4', 'glm-5.1']) {
        assert.ok(text.includes(part), `#ai-settings should mention ${part}: ${text}`);
      }
      assert.match(text, /(?<![\d.:])30(?![\d.])/, 'the default time-out of 30 seconds');
    } finally {
      await ui.close();
    }

    // A key in the assistant's settings file enables the model; the page shows
    // the masked form and nowhere the key itself.
    const settingsDir = path.join(env.service.home, '.claude');
    fs.mkdirSync(settingsDir, { recursive: true });
    fs.writeFileSync(path.join(settingsDir, 'settings.json'), JSON.stringify({
      env: {
        ANTHROPIC_AUTH_TOKEN: 'sk-secret-0123456789',
        ANTHROPIC_BASE_URL: 'http://127.0.0.1:9/v1/',
        GLM_MODEL: 'model-from-settings',
        API_TIMEOUT_MS: '7000',
      },
    }));
    const keyed = await openPage(env.browser, env.service);
    try {
      const text = await keyed.page.locator('#ai-settings').textContent();
      assert.ok(!text.includes('未启用'), `AI should be shown enabled: ${text}`);
      for (const part of ['http://127.0.0.1:9/v1', 'model-from-settings', 'sk-***789']) {
        assert.ok(text.includes(part), `#ai-settings should mention ${part}: ${text}`);
      }
      assert.ok(!text.includes('http://127.0.0.1:9/v1/'), 'the base URL is shown normalised');
      assert.match(text, /(?<![\d.:])7(?![\d.])/, 'the time-out of 7 seconds');
      const html = await keyed.page.content();
      assert.ok(!html.includes('secret-0123456789'), 'the key itself must not reach the page');
    } finally {
      await keyed.close();
      fs.rmSync(settingsDir, { recursive: true, force: true });
    }
  });

  it('previews while typing, with nothing written and no model asked', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      await page.fill('#skill-root', env.service.skillRoot);
      await page.fill('#skill-name', 'orders');
      await page.check('#write');
      await page.check('#use-ai');
      await page.locator('#script').pressSequentially('return rows.map(r => args.pageSize);');

      await waitText(page, '#result-kind', '预览');
      await eventually(() => tabFiles(page), (tabs) => tabs.join() === fileOrder('extract_orders').join(),
        'file tabs of the preview');
      await waitText(page, '#out-target-dir', `${env.service.skillRoot}/orders`);
      assert.ok((await page.locator('#out-contract').textContent()).includes('pageSize'));
      await page.click('#file-tabs [data-file="scripts/extract_orders.js"]');
      await waitText(page, '#file-content', 'return rows.map(r => args.pageSize);');

      // Every later edit shows too: another argument, another tool name.
      await page.locator('#script').press('End');
      await page.locator('#script').pressSequentially(' // args.keyword');
      await eventually(() => page.locator('#out-contract').textContent(), (t) => t.includes('keyword'),
        'contract after adding args.keyword');
      await page.fill('#tool-name', 'list_orders');
      await eventually(() => tabFiles(page), (tabs) => tabs.join() === fileOrder('list_orders').join(),
        'file tabs after renaming the tool');
      assert.equal(await page.locator('#result-kind').textContent(), '预览');
      assert.equal(await page.locator('#status').textContent(), '');

      assert.ok(ui.convertBodies.length >= 1, 'previews were sent');
      for (const body of ui.convertBodies) {
        assert.equal(body.write, false, `a preview asked to write: ${JSON.stringify(body)}`);
        assert.equal(body.use_ai, false, `a preview asked for the model: ${JSON.stringify(body)}`);
      }
      assert.deepEqual(listFiles(env.service.skillRoot), []);
      assert.deepEqual(listFiles(path.join(env.service.work, 'skills')), []);
    } finally {
      await ui.close();
    }
  });

  it('shows the API error for a conversion without a script', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      await page.fill('#script', '');
      await page.fill('#script-path', '');
      await page.click('#convert');
      await waitText(page, '#error', 'missing js_script_code or js_script_path');
      assert.ok(await page.locator('#error').isVisible());
      assert.equal(await page.locator('#error').getAttribute('role'), 'alert');

      // A path the service cannot read: the pipeline's own message.
      await page.fill('#script-path', path.join(env.service.root, 'absent.js'));
      await page.click('#convert');
      await waitText(page, '#error', /^读取 js_script_path 失败: /);

      // A working preview clears the message again.
      await page.fill('#script-path', '');
      await page.fill('#script', 'return rows;');
      await waitText(page, '#result-kind', '预览');
      await eventually(() => page.locator('#error').isHidden(), (hidden) => hidden, '#error hidden');
    } finally {
      await ui.close();
    }
  });

  it('takes the script from a dropped file, the file picker or a path', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      const dropped = 'const { keyword } = args;\nreturn [keyword];\n';
      await page.evaluate((text) => {
        const data = new DataTransfer();
        data.items.add(new File([text], 'dropped.js', { type: 'text/javascript' }));
        const zone = document.querySelector('#drop-zone');
        for (const type of ['dragenter', 'dragover', 'drop']) {
          zone.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
        }
      }, dropped);
      await eventually(() => page.inputValue('#script'), (v) => v === dropped, 'script after the drop');
      await waitText(page, '#result-kind', '预览');
      await eventually(() => page.locator('#out-contract').textContent(), (t) => t.includes('keyword'),
        'contract of the dropped script');

      const picked = 'return document.title; // 选择的文件\n';
      await page.setInputFiles('#script-file', {
        name: 'picked.js', mimeType: 'text/javascript', buffer: Buffer.from(picked),
      });
      await eventually(() => page.inputValue('#script'), (v) => v === picked, 'script after picking');

      // A path on the service's machine is read there when the code is empty.
      const onServer = path.join(env.service.root, 'on-server.js');
      const serverScript = 'const data = args.limit;\nreturn data;\n';
      fs.writeFileSync(onServer, serverScript);
      await page.fill('#script', '');
      await page.fill('#script-path', onServer);
      await page.uncheck('#use-ai');
      await page.click('#convert');
      await waitText(page, '#result-kind', '结果');
      await waitText(page, '#out-skill-name', 'on-server');
      await waitText(page, '#out-ai', '未使用 AI：AI disabled by request');
      await page.click('#file-tabs [data-file="scripts/extract_on_server.js"]');
      assert.equal(await page.locator('#file-content').textContent(), serverScript);
    } finally {
      await ui.close();
    }
  });

  it('fits a phone screen without sideways scrolling', TEST, async () => {
    const ui = await openPage(env.browser, env.service, { viewport: { width: 390, height: 844 } });
    const { page } = ui;
    try {
      await page.fill('#script', 'const rows = [...document.querySelectorAll("tr")];\nreturn { rows };');
      await waitText(page, '#result-kind', '预览');
      const overflow = await page.evaluate(
        () => document.documentElement.scrollWidth - document.documentElement.clientWidth);
      assert.ok(overflow <= 0, `page is ${overflow}px wider than the phone screen`);
      await saveScreenshot(page, 'preview-phone.png');
    } finally {
      await ui.close();
    }
  });
});
