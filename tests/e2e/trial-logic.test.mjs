// The trial run's logic without a browser: which keys become result fields, how values are
// described for the page, how typed arguments are read, and what the frame's document holds.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { decodePage } from '../../web/js/sanitize-page.js';
import { trialDocument, trialPolicy } from '../../web/js/trial-frame.js';
import { buildArgs, limitSeconds } from '../../web/js/trial-run.js';
import { describeValue, fieldKeys, treeText } from '../../web/js/value-tree.js';

const keysOf = (value) => fieldKeys(describeValue(value));

describe('result fields from a returned value', () => {
  it('takes the keys of an object, of an array of objects, or of the one row list an object holds', () => {
    assert.deepEqual(keysOf({ title: 'a', price: 1 }), ['title', 'price']);
    assert.deepEqual(keysOf([{ title: 'a' }, { price: 2, title: 'b' }, { url: 'u' }]), ['title', 'price', 'url']);
    assert.deepEqual(keysOf({ total: 2, jobs: [{ title: 'a', company: 'c' }, { title: 'b', salary: 's' }] }),
      ['title', 'company', 'salary']);
    // Two row lists: which one is meant is not clear, so the object's own keys.
    assert.deepEqual(keysOf({ a: [{ x: 1 }], b: [{ y: 1 }] }), ['a', 'b']);
    assert.deepEqual(keysOf({ total: 0, jobs: [] }), ['total', 'jobs']);
  });

  it('offers nothing for other values', () => {
    for (const value of [[], {}, [1, 2], [{ a: 1 }, 'b'], 'text', 3, null, undefined, new Map([['a', 1]])]) {
      assert.equal(keysOf(value), null, `${treeText(describeValue(value))}`);
    }
    assert.equal(fieldKeys({ t: 'object', entries: 'not a list' }), null);
    assert.equal(fieldKeys('junk'), null);
  });
});

describe('describing values', () => {
  it('caps long arrays, long strings and depth, and names what JSON cannot hold', () => {
    const rows = describeValue(Array.from({ length: 250 }, (_, i) => i));
    assert.equal(rows.items.length, 100);
    assert.equal(rows.total, 250);
    const text = describeValue('字'.repeat(12000));
    assert.equal(text.v.length, 10000);
    assert.equal(text.length, 12000);

    const deep = describeValue({ a: { b: { c: { d: { e: { f: { g: { h: { i: 1 } } } } } } } } });
    let node = deep;
    for (let level = 0; level < 8; level++) node = node.entries[0][1];
    assert.deepEqual(node, { t: 'deep', text: 'Object' });

    const loop = { name: 'loop' };
    loop.self = loop;
    const value = {
      loop, n: NaN, inf: Infinity, big: 10n, u: undefined, f: function pick() {}, s: Symbol('k'),
      d: new Date(0), m: new Map([['k', 1]]), set: new Set([1]),
    };
    assert.equal(treeText(describeValue(value)),
      '{loop: {name: "loop", self: [循环引用]}, n: NaN, inf: Infinity, big: 10n, u: undefined, '
      + 'f: ƒ pick(), s: Symbol(k), d: 1970-01-01T00:00:00.000Z, m: Map(1) {"k" => 1}, set: Set(1) {1}}');
    // The tree survives JSON as it is.
    const tree = describeValue(value);
    assert.deepEqual(JSON.parse(JSON.stringify(tree)), tree);
  });

  it('reports a getter that throws instead of failing', () => {
    const value = { get broken() { throw new Error('no'); }, ok: 1 };
    assert.equal(treeText(describeValue(value)), '{broken: [读取出错：no], ok: 1}');
  });
});

describe('arguments and time limit', () => {
  it('takes JSON when it parses, else the text, and leaves blank values out', () => {
    const args = buildArgs([
      ['limit', '20'], ['strict', 'true'], ['filter', '{"city": "北京"}'], ['quoted', '"20"'],
      ['keyword', '蓝色 水杯'], ['empty', ''], ['blank', '  '], ['__proto__', 'x'],
    ]);
    assert.deepEqual(Object.keys(args), ['limit', 'strict', 'filter', 'quoted', 'keyword', '__proto__']);
    assert.equal(args.limit, 20);
    assert.equal(args.strict, true);
    assert.deepEqual(args.filter, { city: '北京' });
    assert.equal(args.quoted, '20');
    assert.equal(args.keyword, '蓝色 水杯');
    assert.equal(Object.getPrototypeOf(args), Object.prototype);
    assert.equal(JSON.parse(JSON.stringify(args)).__proto__, 'x');
  });

  it('keeps the time limit within 1 to 300 seconds', () => {
    assert.equal(limitSeconds(''), 10);
    assert.equal(limitSeconds('abc'), 10);
    assert.equal(limitSeconds('0'), 1);
    assert.equal(limitSeconds('2.4'), 2);
    assert.equal(limitSeconds('1000'), 300);
  });
});

describe('the frame document', () => {
  const page = {
    standards: true, htmlAttributes: ' lang="zh"', head: '<title>t</title>', bodyAttributes: ' class="b"',
    body: '<p class="x">p</p>',
  };

  it('starts with the policy and keeps the code inside the one script element', () => {
    const code = 'const s = "</script><script>alert(1)</script><!--";\nreturn s;';
    const doc = trialDocument({ page, code, args: { a: '</script>' }, id: 'run1', nonce: 'n0nce' });
    assert.ok(doc.startsWith('<!doctype html><html lang="zh"><head><meta http-equiv="Content-Security-Policy"'),
      doc.slice(0, 120));
    assert.equal(doc.match(/<script/gi).length, 1);
    assert.equal(doc.match(/<\/script/gi).length, 1);
    assert.ok(!doc.includes('<!--'));
    assert.ok(doc.includes('<script nonce="n0nce">'));
    assert.ok(doc.endsWith('<title>t</title></head><body class="b"><p class="x">p</p></body></html>'));
  });

  it('refuses every request and every script but its own', () => {
    const policy = trialPolicy('abc');
    const directives = new Map(policy.split('; ').map((d) => [d.split(' ')[0], d.split(' ').slice(1).join(' ')]));
    assert.equal(directives.get('default-src'), "'none'");
    // Inline handlers and javascript: addresses need 'unsafe-inline' for scripts: not given.
    assert.equal(directives.get('script-src'), "'nonce-abc' 'unsafe-eval'");
    for (const directive of ['connect-src', 'form-action', 'base-uri', 'frame-src', 'worker-src']) {
      assert.equal(directives.get(directive), "'none'", directive);
    }
    assert.doesNotMatch(policy, /\bhttps?:|\*|'self'/);
  });
});

describe('reading a saved page', () => {
  it('follows a byte order mark, then a declared charset, else UTF-8', () => {
    const gbk = Buffer.concat([
      Buffer.from('<meta charset="gbk"><p>'), Buffer.from([0xc4, 0xe3, 0xba, 0xc3]), Buffer.from('</p>'),
    ]);
    assert.deepEqual(decodePage(gbk), { text: '<meta charset="gbk"><p>你好</p>', encoding: 'gbk' });
    assert.deepEqual(decodePage(Buffer.from('\ufeff<p>你好</p>')), { text: '<p>你好</p>', encoding: 'utf-8' });
    assert.equal(decodePage(Buffer.from('<p>你好</p>')).text, '<p>你好</p>');
    assert.equal(decodePage(Buffer.from('<meta charset="no-such-set"><p>é</p>')).encoding, 'utf-8');
  });
});
