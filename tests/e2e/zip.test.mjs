// The package zip built in the page (web/js/zip.js on fflate from
// web/vendor/): names under the package folder, the exact UTF-8 bytes,
// the same zip every time, saved through downloadBlob; the library served by
// the service itself.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, it } from 'node:test';

import { openPage, readZipEntries, useServiceAndBrowser } from './harness.mjs';

const TEST = { timeout: 20000 };

const FILES = {
  'SKILL.toml': '[skill]\nname = "orders"\n',
  'scripts/extract_orders.js': 'return { rows: [] };\n',
  'assets/notes.md': '# 说明\n订单列表：价格 ≥ 10 €，表情 🙂\n',
};

describe('package zip', () => {
  const env = useServiceAndBrowser(before, after);

  it('serves the zip library from the service itself', TEST, async () => {
    const res = await fetch(`${env.service.baseUrl}/vendor/fflate.js`);
    assert.equal(res.status, 200);
    assert.match(res.headers.get('content-type'), /^text\/javascript\b/);
    assert.match(await res.text(), /\bzipSync\b/);
  });

  it('zips the files under the package folder and downloads the zip', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      const [download, result] = await Promise.all([
        page.waitForEvent('download'),
        page.evaluate(async (files) => {
          const { packageZip } = await import('/js/zip.js');
          const { downloadBlob } = await import('/js/download.js');
          const blob = packageZip(files, 'orders');
          downloadBlob(blob, 'orders.zip');
          const again = new Uint8Array(await packageZip(files, 'orders').arrayBuffer());
          let refused = '';
          try {
            packageZip({ '../x.js': '' }, 'orders');
          } catch (err) {
            refused = err.message;
          }
          return { type: blob.type, again: Array.from(again), refused };
        }, FILES),
      ]);
      assert.equal(result.type, 'application/zip');
      assert.match(result.refused, /not a relative path/);
      assert.equal(download.suggestedFilename(), 'orders.zip');
      const zip = fs.readFileSync(await download.path());
      // The same files give the same bytes.
      assert.deepEqual(zip, Buffer.from(result.again));

      const entries = readZipEntries(zip);
      assert.deepEqual(entries.map((e) => e.name), [
        'orders/', 'orders/SKILL.toml',
        'orders/scripts/', 'orders/scripts/extract_orders.js',
        'orders/assets/', 'orders/assets/notes.md',
      ]);
      for (const { name, data } of entries) {
        const path = name.slice('orders/'.length);
        assert.deepEqual(data, Buffer.from(name.endsWith('/') ? '' : FILES[path], 'utf8'), name);
      }
      // 1980-01-01 00:00 in the MS-DOS fields.
      assert.ok(entries.every((e) => e.date === 0x21 && e.time === 0), 'entry times');

      const origins = new Set(ui.requestUrls.map((url) => new URL(url).origin));
      assert.deepEqual([...origins], [env.service.baseUrl]);
      assert.ok(ui.requestUrls.includes(`${env.service.baseUrl}/vendor/fflate.js`));
    } finally {
      await ui.close();
    }
  });
});
