// Checking a package the page wrote: the 检查 button, the findings under it,
// PASS and ERROR told apart, and the keyboard.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { itemTexts, openPage, saveScreenshot, setScript, useServiceAndBrowser, waitText } from './harness.mjs';

const TEST = { timeout: 20000 };

const SCRIPT = 'const limit = Number(args.pageSize || 20);\nreturn { rows: [].slice(0, limit) };';

describe('package check', () => {
  const env = useServiceAndBrowser(before, after);

  it('checks the written package and lists its findings', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      await setScript(page, SCRIPT);
      await page.fill('#skill-name', 'orders');
      await page.fill('#skill-root', env.service.skillRoot);
      await page.check('#write');
      await page.uncheck('#use-ai');
      // A preview writes nothing, so there is nothing to check yet.
      await waitText(page, '#result-kind', '预览');
      assert.ok(await page.locator('#check-package').isDisabled());

      await Promise.all([
        page.waitForResponse((res) => new URL(res.url()).pathname === '/api/convert'
          && JSON.parse(res.request().postData() || '{}').write === true),
        page.click('#convert'),
      ]);
      await waitText(page, '#result-kind', '结果');
      const target = path.join(env.service.skillRoot, 'orders');

      // From the keyboard: focus the button and press Enter.
      await page.focus('#check-package');
      await page.keyboard.press('Enter');
      await waitText(page, '#check-status', '检查通过：14 项通过，0 项警告，0 项错误');
      const lines = await itemTexts(page, '#check-findings');
      assert.equal(lines.length, 14);
      assert.ok(lines.every((line) => line.startsWith('PASS: ')), lines.join('\n'));
      assert.ok(lines.includes('PASS: kind 为 browser_script'));
      assert.ok(lines.includes('PASS: command 指向技能包内的脚本 scripts/extract_orders.js'));
      assert.deepEqual(await page.locator('#check-findings > li.pass').count(), 14);
      await saveScreenshot(page, 'check-pass.png');

      // An edit on disk that breaks the package shows as a distinct ERROR line.
      const toml = path.join(target, 'SKILL.toml');
      fs.writeFileSync(toml, fs.readFileSync(toml, 'utf8').replace('kind = "browser_script"', 'kind = "shell"'));
      await page.click('#check-package');
      await waitText(page, '#check-status', '检查未通过：13 项通过，0 项警告，1 项错误');
      const error = page.locator('#check-findings > li.error');
      assert.equal(await error.textContent(), 'ERROR: [[tools]] 的 kind 不是 browser_script：shell');
      const colour = (selector) => page.locator(selector).first()
        .evaluate((el) => getComputedStyle(el).backgroundColor);
      assert.notEqual(await colour('#check-findings > li.error'), await colour('#check-findings > li.pass'));

      // A new result clears the findings.
      await page.fill('#skill-name', 'orders2');
      await waitText(page, '#result-kind', '预览');
      assert.ok(await page.locator('#check-findings').isHidden());
      assert.ok(await page.locator('#check-package').isDisabled());
    } finally {
      await ui.close();
    }
  });
});
