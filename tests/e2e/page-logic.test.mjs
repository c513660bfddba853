// The page's own logic without a browser: the Chinese explanations cover every text the
// service can send, and the line diff turns one text into the other.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { explainApiError, explainFallback } from '../../web/js/explain.js';
import { diffLines, splitLines } from '../../web/js/line-diff.js';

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
