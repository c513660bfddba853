// The page itself: the AI settings, the live preview, API errors and the ways a
// script gets into the form.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  eventually, fileOrder, listFiles, openPage, saveScreenshot, scriptEditor, setScript, shownFile,
  tabFiles, useServiceAndBrowser, waitText,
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
      await scriptEditor(page).pressSequentially('return rows.map(r => args.pageSize);');

      await waitText(page, '#result-kind', '预览');
      await eventually(() => tabFiles(page), (tabs) => tabs.join() === fileOrder('extract_orders').join(),
        'file tabs of the preview');
      await waitText(page, '#out-target-dir', `${env.service.skillRoot}/orders`);
      assert.ok((await page.locator('#out-contract').textContent()).includes('pageSize'));
      await page.click('#file-tabs [data-file="scripts/extract_orders.js"]');
      await eventually(() => shownFile(page), (t) => t === 'return rows.map(r => args.pageSize);\n',
        'the script file shown');

      // Every later edit shows too: another argument, another tool name.
      await scriptEditor(page).press('Control+End');
      await scriptEditor(page).pressSequentially(' // args.keyword');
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

  it('explains a failure in place of the result and marks the field at fault', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      // A result first, which the failure then makes stale.
      await setScript(page, 'return rows;');
      await waitText(page, '#result-kind', '预览');
      await setScript(page, '');
      await waitText(page, '#result-kind', '');
      assert.ok(await page.locator('#result-body').isHidden(), 'a cleared script clears the result');
      assert.ok(await page.locator('#open-dir').isDisabled());

      await page.click('#convert');
      await waitText(page, '#error-text', /^请先粘贴脚本/);
      await waitText(page, '#error-detail', 'missing js_script_code or js_script_path');
      assert.equal(await page.locator('#error').getAttribute('role'), 'alert');
      assert.equal(await scriptEditor(page).getAttribute('aria-invalid'), 'true');
      assert.ok(await scriptEditor(page).evaluate((el) => el === document.activeElement), 'the editor has the focus');

      // A path the service cannot read: the path field is at fault.
      await page.fill('#script-path', path.join(env.service.root, 'absent.js'));
      await page.click('#convert');
      await waitText(page, '#error-detail', /^读取 js_script_path 失败: /);
      await waitText(page, '#error-text', /无法读取这个脚本路径/);
      assert.equal(await page.locator('#script-path').getAttribute('aria-invalid'), 'true');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'script-path');
      assert.equal(await scriptEditor(page).getAttribute('aria-invalid'), null);

      // A write the service cannot do: the result shown before is marked stale, its actions
      // are off, and the skill root is the field at fault.
      const blocker = path.join(env.service.root, 'a-file');
      fs.writeFileSync(blocker, 'not a folder');
      await page.fill('#script-path', '');
      await setScript(page, 'return rows;');
      await page.fill('#skill-root', blocker);
      await waitText(page, '#result-kind', '预览');
      await page.check('#write');
      await page.click('#convert');
      await waitText(page, '#error-detail', /^创建目录失败: /);
      await waitText(page, '#result-kind', '已过期');
      assert.ok(await page.locator('#download-zip').isDisabled());
      assert.equal(await page.locator('#skill-root').getAttribute('aria-invalid'), 'true');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'skill-root');
      await saveScreenshot(page, 'error.png', { fullPage: false });
      await page.uncheck('#write');
      await page.fill('#skill-root', '');

      // Argument text that looks like JSON but is not: said under the field, nothing sent.
      await waitText(page, '#result-kind', '预览');
      const sent = ui.convertBodies.length;
      await page.fill('#arg-spec', '{"page": 页码}');
      await waitText(page, '#arg-spec-error', /^参数看起来是 JSON，但无法解析/);
      await page.click('#convert');
      await waitText(page, '#result-kind', '已过期');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'arg-spec');
      assert.equal(ui.convertBodies.length, sent, 'no request with unreadable arguments');

      // A working preview clears the message again.
      await page.fill('#arg-spec', '{"page": "页码"}');
      await waitText(page, '#result-kind', '预览');
      assert.ok(await page.locator('#error').isHidden());
      assert.ok(await page.locator('#arg-spec-error').isHidden());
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
      await waitText(page, '#script-source', '已载入 dropped.js（2 行）');
      await waitText(page, '#result-kind', '预览');
      await eventually(() => page.locator('#out-contract').textContent(), (t) => t.includes('keyword'),
        'contract of the dropped script');

      // A picture is refused with a message and leaves the script alone.
      await page.evaluate(() => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 0, 0, 0])], 'photo.png',
          { type: 'image/png' }));
        document.querySelector('#drop-zone').dispatchEvent(
          new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
      });
      await waitText(page, '#script-source', /^没有载入 photo\.png：只能载入文本脚本/);
      assert.equal(await page.inputValue('#script'), dropped);

      const picked = 'return document.title; // 选择的文件\n';
      await page.setInputFiles('#script-file', {
        name: 'picked.js', mimeType: 'text/javascript', buffer: Buffer.from(picked),
      });
      await eventually(() => page.inputValue('#script'), (v) => v === picked, 'script after picking');

      // A path on the service's machine is read there when the code is empty.
      const onServer = path.join(env.service.root, 'on-server.js');
      const serverScript = 'const data = args.limit;\nreturn data;\n';
      fs.writeFileSync(onServer, serverScript);
      await setScript(page, '');
      await page.fill('#script-path', onServer);
      await page.uncheck('#use-ai');
      await page.click('#convert');
      await waitText(page, '#result-kind', '结果');
      await waitText(page, '#out-skill-name', 'on-server');
      await waitText(page, '#out-ai', /^未使用 AI：本次转换没有勾选“使用 AI”/);
      await waitText(page, '#out-ai-detail', 'AI disabled by request');
      await page.click('#file-tabs [data-file="scripts/extract_on_server.js"]');
      assert.equal(await shownFile(page), serverScript);
    } finally {
      await ui.close();
    }
  });

  it('shows the script, the action bar and the result on the first screen', TEST, async () => {
    const ui = await openPage(env.browser, env.service, { viewport: { width: 1440, height: 900 }, moreOptions: false });
    const { page } = ui;
    try {
      await page.click('#load-example');
      await waitText(page, '#script-source', /^已载入 示例脚本 job-board\.js（\d+ 行）$/);
      await waitText(page, '#result-kind', '预览');
      assert.ok((await page.locator('#out-contract').textContent()).includes('keyword'));
      for (const id of ['#script-editor', '#convert', '#write', '#result-kind', '#outcome-text']) {
        const box = await page.locator(id).boundingBox();
        assert.ok(box && box.y >= 0 && box.y + box.height <= 900, `${id} on the first screen: ${JSON.stringify(box)}`);
      }
      assert.ok(await page.locator('#skill-name').isHidden(), 'the options start folded');
      await saveScreenshot(page, 'first-screen.png', { fullPage: false, docs: 'first-screen.png' });

      // The action bar stays in view while the form scrolls; the open options are remembered.
      await page.click('#more-options > summary');
      await page.locator('#ai-timeout').scrollIntoViewIfNeeded();
      const bar = await page.locator('#convert').boundingBox();
      assert.ok(bar.y >= 0 && bar.y + bar.height <= 900, `#convert after scrolling: ${JSON.stringify(bar)}`);
      await page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
      await page.reload();
      assert.ok(await page.locator('#skill-name').isVisible(), 'the options stay open after a reload');
    } finally {
      await ui.close();
    }
  });

  it('does not keep a script over 256 KB in local storage, and says so', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      const big = `// ${'x'.repeat(300 * 1024)}\nreturn rows;\n`;
      await page.evaluate((text) => {
        const script = document.querySelector('#script');
        script.value = text;
        script.dispatchEvent(new Event('input', { bubbles: true }));
      }, big);
      await page.fill('#skill-name', 'big-one');
      await eventually(() => page.evaluate(() => localStorage.getItem('skill-convertor.form') ?? ''),
        (stored) => stored.includes('big-one'), 'the form is saved within a second');
      const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('skill-convertor.form')));
      assert.equal(stored.script, '');
      assert.ok(await page.locator('#storage-note').isVisible());
      // So large a script is edited without highlighting, and the page says that too.
      assert.ok(await page.locator('#highlight-note').isVisible());
    } finally {
      await ui.close();
    }
  });

  it('keeps placeholders readable in light and dark mode', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      for (const colorScheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme });
        const worst = await page.evaluate(() => {
          const channels = (css) => css.match(/[\d.]+/g).slice(0, 3).map(Number);
          const luminance = (rgb) => {
            const [r, g, b] = rgb.map((c) => {
              const v = c / 255;
              return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
            });
            return 0.2126 * r + 0.7152 * g + 0.0722 * b;
          };
          let min = Infinity;
          for (const field of document.querySelectorAll('[placeholder]')) {
            const fg = luminance(channels(getComputedStyle(field, '::placeholder').color));
            const bg = luminance(channels(getComputedStyle(field).backgroundColor));
            min = Math.min(min, (Math.max(fg, bg) + 0.05) / (Math.min(fg, bg) + 0.05));
          }
          return min;
        });
        assert.ok(worst >= 4.5, `placeholder contrast in ${colorScheme} mode is ${worst.toFixed(2)}:1`);
      }
    } finally {
      await ui.close();
    }
  });

  it('fits a phone screen without sideways scrolling', TEST, async () => {
    const ui = await openPage(env.browser, env.service, { viewport: { width: 390, height: 844 } });
    const { page } = ui;
    try {
      await setScript(page, 'const rows = [...document.querySelectorAll("tr")];\nreturn { rows };');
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
