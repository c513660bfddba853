// The script editor: syntax errors marked where they are, TypeScript named, result fields
// suggested from what the script returns, and the package's files shown highlighted.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import {
  eventually, openPage, scriptEditor, setScript, shownFile, useServiceAndBrowser, waitText,
} from './harness.mjs';

const TEST = { timeout: 20000 };

// A realistic listing script: records pushed in a loop and returned. The service's word list
// finds no field in it, so "full" mode blocks until the fields are given.
const LISTING = `// Reads the product table.
const found = [];
for (const tr of document.querySelectorAll('table.products tbody tr')) {
  const cells = tr.querySelectorAll('td');
  if (cells.length < 3) continue;
  found.push({
    title: cells[0].textContent.trim(),
    price: Number(cells[1].textContent.replace(/[^\\d.]/g, '')),
    url: tr.querySelector('a')?.href ?? '',
  });
}
return found;
`;

// The 1-based number of the editor line holding `selector`.
function lineOf(page, selector) {
  return page.locator(`#script-editor ${selector}`).first().evaluate((node) => {
    const line = node.closest('.cm-line');
    return [...line.parentElement.children].filter((l) => l.classList.contains('cm-line')).indexOf(line) + 1;
  });
}

describe('script workbench', () => {
  const env = useServiceAndBrowser(before, after);

  it('marks a syntax error at its line, names TypeScript, and still converts', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      const lines = Array.from({ length: 11 }, (_, i) => `const v${i} = ${i};`);
      await setScript(page, [...lines, 'if (v1 {', '}', 'return v1;'].join('\n'));
      await waitText(page, '#script-check', /^脚本无法解析：第 12 行第 8 列 /);
      await eventually(() => lineOf(page, '.cm-lintRange-error'), (n) => n === 12, 'the error is marked on line 12');
      await waitText(page, '#out-script-warning', /^脚本无法解析：第 12 行第 8 列 /);
      await page.click('#convert');
      await waitText(page, '#result-kind', '结果');

      await setScript(page, 'interface Row { title: string }\nconst rows: Row[] = [];\nreturn rows;');
      await waitText(page, '#script-check', /TypeScript/);
      // Sloppy-mode code does not run in the strict runtime either.
      await setScript(page, 'with (document) { return title; }');
      await waitText(page, '#script-check', /^脚本无法解析：第 1 行第 1 列 'with' in strict mode/);

      await setScript(page, 'const title = document.title;\nreturn await Promise.resolve({ title });');
      await waitText(page, '#script-check', '语法检查通过');
      assert.ok(await page.locator('#out-script-warning').isHidden());
    } finally {
      await ui.close();
    }
  });

  it('suggests the fields the script returns and fills them in', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      await page.selectOption('#preferred-mode', 'full');
      await setScript(page, LISTING);
      await waitText(page, '#out-blocking', /无法可靠推断 artifact_fields/);
      await waitText(page, '#suggested-fields', 'title, price, url');
      await page.click('#use-suggested-fields');
      assert.equal(await page.inputValue('#artifact-fields'), 'title, price, url');
      await eventually(() => page.locator('#out-blocking').isHidden(), (hidden) => hidden, 'the blocking reason is lifted');
      assert.ok((await page.locator('#out-contract').textContent()).includes('price'));
    } finally {
      await ui.close();
    }
  });

  it('edits like a code editor and shows the files highlighted, SKILL.md also rendered', TEST, async () => {
    const ui = await openPage(env.browser, env.service);
    const { page } = ui;
    try {
      const editor = scriptEditor(page);
      await editor.click();
      await page.keyboard.type('if (args.limit) {');
      await page.keyboard.press('Enter');
      await page.keyboard.type('return 1;');
      // Brackets close themselves and Enter indents inside them.
      await eventually(() => page.inputValue('#script'), (v) => v === 'if (args.limit) {\n  return 1;\n}',
        'the typed script');
      await page.keyboard.press('Control+z');
      await eventually(() => page.inputValue('#script'), (v) => !v.includes('return 1;'), 'undo');
      // Tab indents instead of leaving the editor.
      await page.keyboard.press('Tab');
      assert.ok(await editor.evaluate((el) => el === document.activeElement), 'Tab keeps the focus in the editor');
      assert.ok(await editor.locator('.cm-line span[class]').count() > 0, 'the script is highlighted');
      assert.ok(await page.locator('#highlight-note').isHidden());

      await setScript(page, LISTING);
      await waitText(page, '#result-kind', '预览');
      await page.click('#file-tabs [data-file="SKILL.toml"]');
      await eventually(() => page.locator('#file-content .cm-line span[class]').count(), (n) => n > 0,
        'SKILL.toml is highlighted');
      assert.ok((await page.locator('#file-content .cm-gutters').textContent()).includes('1'), 'line numbers');
      await page.click('#file-tabs [data-file="SKILL.md"]');
      await page.click('#show-rendered');
      await eventually(() => page.locator('#file-rendered h1, #file-rendered h2').count(), (n) => n > 0,
        'SKILL.md rendered with headings');
      assert.ok(await page.locator('#file-content').isHidden());
      await page.click('#show-source');
      assert.ok((await shownFile(page)).startsWith('---\n'));
    } finally {
      await ui.close();
    }
  });
});
