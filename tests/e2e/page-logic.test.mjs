// The page's own logic without a browser: the Chinese explanations cover every text the
// service can send, the line diff turns one text into the other, and the script check finds
// syntax errors where they are and the fields a script returns.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { explainApiError, explainFallback, syntaxErrorText } from '../../web/js/explain.js';
import { diffLines, splitLines } from '../../web/js/line-diff.js';
import { checkScript } from '../../web/js/syntax-check.js';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const source = (file) => fs.readFileSync(path.join(repoRoot, file), 'utf8');

// The quoted texts of every call of `fn("...")` in a source file.
function quotedArguments(text, fn) {
  return [...text.matchAll(new RegExp(`${fn}\\(\\s*"([^"]+)"`, 'g'))].map((m) => m[1]);
}

describe('explanations', () => {
  it('has its own sentence for every reason the service converts without the model', () => {
    const exchange = source('src/ai/chat_exchange.cc');
    const reasons = [
      ...quotedArguments(exchange, 'failWith'),
      ...quotedArguments(exchange, 'failWithEcho'),
      'AI disabled by request',
      'http 401: unauthorized', 'http 404: not found', 'http 429: slow down', 'http 502: bad gateway',
      'http 418: teapot',
    ];
    assert.ok(reasons.length >= 12, `reasons found in the sources: ${reasons}`);
    const generic = explainFallback('something the page has never heard of');
    for (const reason of reasons) {
      const text = explainFallback(reason);
      assert.match(text, /[\u4e00-\u9fff]/, `no Chinese for ${reason}`);
      assert.notEqual(text, generic, `only the general sentence for ${reason}`);
    }
    assert.equal(explainFallback(''), '');
  });

  it('explains every error text the API replies with', () => {
    const texts = [
      ...['src/server/convert_handler.cc', 'src/server/open_dir_handler.cc', 'src/server/package_handler.cc',
        'src/server/api_reply.cc', 'src/server/request_guard.cc', 'src/server/server.cc']
        .flatMap((f) => [...source(f).matchAll(/writeJsonError\(\s*\w+,\s*[^,]+,\s*"([^"]+)"/g)].map((m) => m[1])),
      ...quotedArguments(source('src/server/request_guard.cc'), 'forbidden'),
      'missing path', 'invalid path', 'target directory not found', 'request body too large',
    ];
    assert.ok(texts.length >= 10, `texts found in the sources: ${texts}`);
    const generic = explainApiError('something the page has never heard of', 400).text;
    for (const text of texts) {
      assert.notEqual(explainApiError(text, 400).text, generic, `only the general sentence for ${text}`);
    }
    // The conversion's own messages name the field at fault.
    assert.equal(explainApiError('读取 js_script_path 失败: open x: no such file', 500).field, 'script-path');
    assert.equal(explainApiError('写入 SKILL.md 失败: disk full', 500).field, 'skill-root');
    assert.equal(explainApiError('missing js_script_code or js_script_path', 400).field, 'script');
  });
});

// Applies the hunks of `diff` to `before`, checking every context and removed line on the way.
function applyDiff(before, diff) {
  const a = splitLines(before);
  const out = [];
  let at = 0;
  for (const hunk of diff.hunks) {
    while (at < hunk.oldStart - 1) out.push(a[at++]);
    for (const [kind, line] of hunk.lines) {
      if (kind === '+') {
        out.push(line);
        continue;
      }
      assert.equal(a[at], line, `line ${at + 1} of the old text`);
      if (kind === ' ') out.push(line);
      at++;
    }
  }
  while (at < a.length) out.push(a[at++]);
  return out.join('\n');
}

describe('line diff', () => {
  it('turns the old text into the new one, with few lines of context', () => {
    let seed = 7;
    const random = (n) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    for (let round = 0; round < 2000; round++) {
      const before = Array.from({ length: random(40) }, () => `l${random(6)}`);
      const after = before.slice();
      for (let edits = random(8); edits > 0; edits--) {
        const at = random(after.length + 1);
        if (random(2)) after.splice(at, 1);
        else after.splice(at, 0, `n${random(6)}`);
      }
      const diff = diffLines(before.join('\n'), after.join('\n'));
      assert.equal(applyDiff(before.join('\n'), diff), after.join('\n'), `round ${round}`);
    }
  });

  it('shows one changed line of a long file as one short hunk', () => {
    const before = Array.from({ length: 100 }, (_, i) => `line ${i}`).join('\n');
    const diff = diffLines(before, before.replace('line 50', 'changed'));
    assert.deepEqual({ added: diff.added, removed: diff.removed, whole: diff.whole }, { added: 1, removed: 1, whole: false });
    assert.equal(diff.hunks.length, 1);
    assert.equal(diff.hunks[0].oldStart, 48);
    assert.equal(diff.hunks[0].lines.length, 8);
  });

  it('lists very different texts whole instead of searching long', () => {
    const before = Array.from({ length: 3000 }, (_, i) => `a${i}`).join('\n');
    const after = Array.from({ length: 3000 }, (_, i) => `b${i}`).join('\n');
    const diff = diffLines(before, after);
    assert.equal(diff.whole, true);
    assert.equal(applyDiff(before, diff), after);
  });
});

describe('script check', () => {
  it('finds syntax errors at their line and column, and names TypeScript', () => {
    const cases = [
      // [script, line, column, TypeScript]
      ['const x = ;', 1, 11, false],
      ['return 1;\nconst y = (;', 2, 12, false],
      ['with (document) { return title; }', 1, 1, false],
      ['const rows: string[] = [];\nreturn rows;', 1, 11, true],
      ['interface Row { title: string }\nreturn [];', 1, 1, true],
      ['const a = 1;\nconst link = document.querySelector("a") as HTMLAnchorElement;', 2, 42, true],
      ['function f(x: number) { return x; }\nreturn f(1);', 1, 13, true],
      ['class A { private n = 1; }\nreturn new A();', 1, 19, true],
    ];
    for (const [script, line, column, typescript] of cases) {
      const { error } = checkScript(script);
      assert.deepEqual(error && { line: error.line, column: error.column, typescript: error.typescript },
        { line, column, typescript }, script);
      assert.match(syntaxErrorText(error), new RegExp(`^脚本无法解析：第 ${line} 行第 ${column} 列 `));
    }
    // The runtime's body of an async function: top-level await and return are fine.
    assert.equal(checkScript('const t = await Promise.resolve(document.title);\nreturn t;').error, null);
  });

  it('suggests the fields of the records a script returns, in order of appearance', () => {
    const cases = [
      ['const rows = [];\nfor (const tr of document.querySelectorAll("tr")) {\n'
        + '  rows.push({ title: tr.cells[0].textContent, price: tr.cells[1].textContent, url: tr.dataset.url });\n}\n'
        + 'return rows;', ['title', 'price', 'url']],
      ['const items = [...document.querySelectorAll(".item")];\n'
        + 'return items.map((x) => ({ name: x.textContent, link: x.href }));', ['name', 'link']],
      ['const cards = Array.from(document.querySelectorAll(".card"), (c) => ({ sku: c.id, ...{ stock: 1 } }));\n'
        + 'return { total: cards.length, cards: cards.filter((c) => c.sku).slice(0, 10) };', ['sku', 'stock']],
      ['const out = [];\ndocument.querySelectorAll("li").forEach((li) => {\n'
        + '  const row = {};\n  row.title = li.textContent;\n  row["url"] = li.href;\n  out.push(row);\n});\n'
        + 'return { count: out.length, out };', ['title', 'url']],
      ['return { title: document.title, author: document.querySelector(".by").textContent };', ['title', 'author']],
      ['function helper() { return { ignored: 1 }; }\nreturn document.title;', []],
      ['const a = [];\nconst b = a;\nconst a2 = b;\nreturn a2;', []],
    ];
    for (const [script, fields] of cases) {
      const result = checkScript(script);
      assert.equal(result.error, null, script);
      assert.deepEqual(result.fields, fields, script);
    }
    const example = fs.readFileSync(path.join(repoRoot, 'web', 'examples', 'job-board.js'), 'utf8');
    assert.deepEqual(checkScript(example).fields, ['title', 'company', 'location', 'salary', 'posted_at', 'url']);
  });
});
