// What the page says happened on disk: written or preview only, the question before files the
// user changed are replaced, and the whole package as one zip.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  eventually, fileOrder, listFiles, openPage, readZip, saveScreenshot, setScript,
  useServiceAndBrowser, waitText,
} from './harness.mjs';

const TEST = { timeout: 30000 };
const SCRIPT = 'const { keyword } = args;\nconst rows = [...document.querySelectorAll(".order")];\nreturn { rows };\n';

// Clicks `selector` and waits until the conversion that writes has answered.
async function clickAndWaitForWrite(page, selector) {
  await Promise.all([
    page.waitForResponse((res) => new URL(res.url()).pathname === '/api/convert'
      && JSON.parse(res.request().postData() || '{}').write === true),
    page.click(selector),
  ]);
}

function packageOnDisk(dir) {
  return Object.fromEntries(fileOrder('extract_orders').map((f) => [f, fs.readFileSync(path.join(dir, f), 'utf8')]));
}

describe('outcome on disk', () => {
  const env = useServiceAndBrowser(before, after);

  it('says preview only, then written with the absolute path, and asks before replacing edits', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    const target = path.join(env.service.skillRoot, 'orders');
    try {
      await page.fill('#skill-name', 'orders');
      await page.fill('#skill-root', env.service.skillRoot);
      await setScript(page, SCRIPT);
      await waitText(page, '#outcome-text', '仅预览，未写入磁盘');
      assert.deepEqual(listFiles(target), []);

      // "写入磁盘" on the preview repeats the conversion with writing on.
      await clickAndWaitForWrite(page, '#write-now');
      await waitText(page, '#outcome-text', '已写入 5 个文件');
      await waitText(page, '#outcome-path', target);
      assert.ok(path.isAbsolute(await page.locator('#outcome-path').textContent()));
      await page.click('#copy-path');
      await waitText(page, '#outcome-status', '已复制路径');
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), target);
      const written = packageOnDisk(target);

      // The zip holds the five files under the package's folder, byte for byte.
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-zip')]);
      assert.equal(download.suggestedFilename(), 'orders.zip');
      const entries = readZip(fs.readFileSync(await download.path()));
      for (const file of fileOrder('extract_orders')) {
        assert.equal(entries.get(`orders/${file}`)?.toString('utf8'), written[file], `orders/${file} in the zip`);
      }

      // Nothing changed on disk: written again without a question.
      await page.check('#write');
      await clickAndWaitForWrite(page, '#convert');
      await waitText(page, '#outcome-text', '已写入 5 个文件');
      assert.ok(await page.locator('#overwrite').isHidden());

      // A hand edit and a deleted file: the page lists every file and asks once.
      const md = path.join(target, 'SKILL.md');
      fs.writeFileSync(md, written['SKILL.md'].replace('\n', '\n我的备注\n'));
      fs.rmSync(path.join(target, 'assets', 'notes.md'));
      await page.click('#convert');
      await waitText(page, '#overwrite-title', '覆盖 1 个文件？');
      const states = await page.locator('#overwrite-files > li').evaluateAll((items) => items.map(
        (li) => `${li.querySelector('.change-state').textContent} ${li.querySelector('code').textContent}`));
      assert.deepEqual(states, [
        '不变 SKILL.toml', '修改 SKILL.md', '不变 scripts/extract_orders.js',
        '不变 references/implementation-notes.md', '新建 assets/notes.md',
      ]);
      assert.deepEqual(await page.locator('#overwrite-files .diff-del').allTextContents(), ['-我的备注\n']);
      assert.equal(await page.locator('#overwrite-files .diff-add').count(), 0);
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'overwrite-yes');
      await saveScreenshot(page, 'overwrite.png', { fullPage: false, docs: 'overwrite.png' });

      // No, by keyboard (Escape): the edit stays, nothing is written.
      await page.keyboard.press('Escape');
      await waitText(page, '#outcome-text', /^仅预览，未写入磁盘/);
      assert.ok(fs.readFileSync(md, 'utf8').includes('我的备注'));
      assert.ok(!fs.existsSync(path.join(target, 'assets', 'notes.md')));

      // Yes: the package is whole again.
      await page.click('#convert');
      await waitText(page, '#overwrite-title', '覆盖 1 个文件？');
      await clickAndWaitForWrite(page, '#overwrite-yes');
      await waitText(page, '#outcome-text', '已写入 5 个文件');
      assert.deepEqual(packageOnDisk(target), written);
    } finally {
      await ui.close();
    }
  });

  it('keeps the folders in single-file downloads', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      await setScript(page, SCRIPT);
      await waitText(page, '#result-kind', '预览');
      await page.click('#file-tabs [data-file="assets/notes.md"]');
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-file')]);
      assert.equal(download.suggestedFilename(), 'assets_notes.md');
      await eventually(() => page.locator('#file-action-status').textContent(), (t) => t.includes('assets_notes.md'),
        'the download is reported');
    } finally {
      await ui.close();
    }
  });
});
