// A trial run's values as plain trees: `describeValue` turns whatever a script returns or logs
// into a JSON-safe tree with caps, `fieldKeys` finds the result fields in one, `treeText` gives a
// one-line text of one and `renderValueTree` shows one as folding <details> elements.
//
// `describeValue` also runs inside the trial frame: trial-frame.js embeds its source text, so it
// must stay self-contained (no imports, no module-level names, only the frame's own globals).
//
// Tree nodes: { t: 'undefined' | 'null' | 'cycle' | 'omitted' }, { t: 'boolean' | 'number', v },
// { t: 'number' | 'bigint' | 'symbol' | 'function' | 'date' | 'dom' | 'deep' | 'other' | 'thrown',
// text }, { t: 'string', v, length? } (length: the full length when v was cut),
// { t: 'array' | 'set', items, total, label? }, { t: 'object', entries: [[key, node]], total,
// label? } and { t: 'map', entries: [[keyNode, valueNode]], total }.

import { el } from './dom.js';

/** The tree of `value`; `limits` overrides the caps (depth, items, keys, string, nodes, chars). */
export function describeValue(value, limits) {
  const caps = {
    depth: 8, items: 100, keys: 200, string: 10000, nodes: 20000, chars: 2000000, ...limits,
  };
  const ancestors = [];
  let nodes = 0;
  let chars = 0;

  const tagOf = (v) => {
    try {
      return Object.prototype.toString.call(v).slice(8, -1);
    } catch {
      return 'Object';
    }
  };
  const nameOf = (v) => {
    try {
      const ctor = Object.getPrototypeOf(v)?.constructor;
      return typeof ctor === 'function' && typeof ctor.name === 'string' ? ctor.name : '';
    } catch {
      return '';
    }
  };
  const cutString = (s) => {
    // Past the character budget every string is kept short.
    const room = Math.max(200, Math.min(caps.string, caps.chars - chars));
    if (s.length <= room) {
      chars += s.length;
      return { t: 'string', v: s };
    }
    let end = room;
    const code = s.charCodeAt(end - 1);
    if (code >= 0xd800 && code <= 0xdbff) end -= 1;
    chars += end;
    return { t: 'string', v: s.slice(0, end), length: s.length };
  };
  const domText = (node) => {
    if (node.nodeType === 1) {
      const tag = String(node.localName || node.nodeName).toLowerCase();
      const id = node.id ? `#${node.id}` : '';
      const classes = typeof node.className === 'string' && node.className.trim()
        ? `.${node.className.trim().split(/\s+/).join('.')}` : '';
      return `<${tag}${id}${classes}>`;
    }
    if (node.nodeType === 3) {
      const text = String(node.data);
      return `#text "${text.length > 60 ? `${text.slice(0, 60)}…` : text}"`;
    }
    return String(node.nodeName);
  };
  const isDomNode = (v) => typeof Node === 'function' && v instanceof Node;
  const isNodeList = (v) => (typeof NodeList === 'function' && v instanceof NodeList)
    || (typeof HTMLCollection === 'function' && v instanceof HTMLCollection);
  const shortText = (v) => {
    if (Array.isArray(v)) return `Array(${v.length})`;
    const name = nameOf(v);
    return name && name !== 'Object' ? name : 'Object';
  };

  function walk(v, depth) {
    nodes += 1;
    if (nodes > caps.nodes) return { t: 'omitted' };
    switch (typeof v) {
      case 'undefined': return { t: 'undefined' };
      case 'boolean': return { t: 'boolean', v };
      case 'number': return Number.isFinite(v) ? { t: 'number', v } : { t: 'number', text: String(v) };
      case 'bigint': return { t: 'bigint', text: `${v}n` };
      case 'string': return cutString(v);
      case 'symbol': return { t: 'symbol', text: v.toString() };
      case 'function': {
        let name = '';
        try { name = typeof v.name === 'string' ? v.name : ''; } catch { /* a hostile getter */ }
        return { t: 'function', text: `ƒ ${name || '(匿名)'}()` };
      }
      default: break;
    }
    if (v === null) return { t: 'null' };
    if (ancestors.includes(v)) return { t: 'cycle' };
    if (isDomNode(v)) return { t: 'dom', text: domText(v) };
    const tag = tagOf(v);
    if (tag === 'Date') {
      const time = Date.prototype.getTime.call(v);
      return { t: 'date', text: Number.isNaN(time) ? 'Invalid Date' : new Date(time).toISOString() };
    }
    if (tag === 'RegExp' || tag === 'Error' || tag === 'Promise' || tag.startsWith('Weak')) {
      let text = tag;
      try { text = tag === 'Promise' || tag.startsWith('Weak') ? tag : String(v); } catch { /* keep the tag */ }
      return { t: 'other', text };
    }
    if (depth >= caps.depth) return { t: 'deep', text: shortText(v) };
    ancestors.push(v);
    try {
      if (tag === 'Map') {
        const entries = [];
        let total = 0;
        for (const [key, value] of Map.prototype.entries.call(v)) {
          total += 1;
          if (entries.length < caps.items) entries.push([walk(key, depth + 1), walk(value, depth + 1)]);
        }
        return { t: 'map', entries, total };
      }
      if (tag === 'Set') {
        const items = [];
        let total = 0;
        for (const value of Set.prototype.values.call(v)) {
          total += 1;
          if (items.length < caps.items) items.push(walk(value, depth + 1));
        }
        return { t: 'set', items, total };
      }
      if (Array.isArray(v) || ArrayBuffer.isView(v) || isNodeList(v)) {
        const total = Number(v.length) || 0;
        const items = [];
        for (let i = 0; i < Math.min(total, caps.items); i++) items.push(read(v, i, depth));
        const node = { t: 'array', items, total };
        if (!Array.isArray(v)) node.label = shortText(v);
        return node;
      }
      const keys = Object.keys(v);
      const entries = keys.slice(0, caps.keys).map((key) => [key, read(v, key, depth)]);
      const node = { t: 'object', entries, total: keys.length };
      const name = nameOf(v);
      if (name !== 'Object') node.label = name || 'Object (null prototype)';
      return node;
    } catch (err) {
      return { t: 'thrown', text: `[读取出错：${safeMessage(err)}]` };
    } finally {
      ancestors.pop();
    }
  }

  // A property read may run a getter that throws.
  function read(container, key, depth) {
    let value;
    try {
      value = container[key];
    } catch (err) {
      nodes += 1;
      return { t: 'thrown', text: `[读取出错：${safeMessage(err)}]` };
    }
    return walk(value, depth + 1);
  }

  function safeMessage(err) {
    try {
      return String(err && typeof err === 'object' && 'message' in err ? err.message : err);
    } catch {
      return '?';
    }
  }

  return walk(value, 0);
}

const isNode = (node) => node !== null && typeof node === 'object' && typeof node.t === 'string';
const list = (value) => (Array.isArray(value) ? value : []);

// The keys of an array's objects in order of first appearance, or null when the array is empty
// or holds anything but objects.
function rowKeys(node) {
  if (!isNode(node) || node.t !== 'array') return null;
  const items = list(node.items);
  if (items.length === 0 || !items.every((item) => isNode(item) && item.t === 'object')) return null;
  const keys = new Set();
  for (const item of items) {
    for (const entry of list(item.entries)) keys.add(String(entry?.[0]));
  }
  return [...keys];
}

/**
 * The result fields a returned value suggests: the keys of an object, the keys of an array's
 * objects, or, for an object that holds exactly one array of objects (`{ total, jobs: [...] }`),
 * the keys of that array's objects. Null when the value is none of these or has no keys.
 */
export function fieldKeys(tree) {
  if (!isNode(tree)) return null;
  let keys = null;
  if (tree.t === 'array') {
    keys = rowKeys(tree);
  } else if (tree.t === 'object') {
    const rows = list(tree.entries).map((entry) => rowKeys(entry?.[1])).filter(Boolean);
    keys = rows.length === 1 ? rows[0] : list(tree.entries).map((entry) => String(entry?.[0]));
  }
  return keys && keys.length > 0 ? keys : null;
}

// Texts of the leaves; `quote` puts strings in quotes (inside containers).
function leafText(node, quote) {
  switch (node.t) {
    case 'undefined': return 'undefined';
    case 'null': return 'null';
    case 'cycle': return '[循环引用]';
    case 'omitted': return '…';
    case 'boolean': return String(Boolean(node.v));
    case 'number': return 'text' in node ? String(node.text) : String(node.v);
    case 'string': {
      const text = String(node.v ?? '');
      const cut = typeof node.length === 'number' ? '…' : '';
      return quote ? JSON.stringify(text) + cut : text + cut;
    }
    default: return String(node.text ?? '?');
  }
}

/** A one-line text of `tree` of at most about `max` characters (console lines, summaries). */
export function treeText(tree, { max = 2000, quote = false } = {}) {
  let out = '';
  let full = false;
  const put = (text) => {
    if (full) return;
    if (out.length + text.length > max) {
      out += `${text.slice(0, Math.max(0, max - out.length))}…`;
      full = true;
    } else {
      out += text;
    }
  };
  const walk = (node, nested) => {
    if (full) return;
    if (!isNode(node)) {
      put('?');
      return;
    }
    if (node.t === 'array' || node.t === 'set') {
      const items = list(node.items);
      put(node.t === 'set' ? `Set(${node.total}) {` : node.label ? `${node.label}(${node.total}) [` : '[');
      items.forEach((item, i) => {
        if (i > 0) put(', ');
        walk(item, true);
      });
      if (Number(node.total) > items.length) put(items.length ? ', …' : '…');
      put(node.t === 'set' ? '}' : ']');
    } else if (node.t === 'object' || node.t === 'map') {
      const entries = list(node.entries);
      put(node.t === 'map' ? `Map(${node.total}) {` : node.label ? `${node.label} {` : '{');
      entries.forEach((entry, i) => {
        if (i > 0) put(', ');
        if (node.t === 'map') walk(entry?.[0], true);
        else put(String(entry?.[0]));
        put(node.t === 'map' ? ' => ' : ': ');
        walk(entry?.[1], true);
      });
      if (Number(node.total) > entries.length) put(entries.length ? ', …' : '…');
      put('}');
    } else {
      put(leafText(node, nested || quote));
    }
  };
  walk(tree, false);
  return out;
}

// ---- Rendering (in the page only) ----


const isContainer = (node) => isNode(node) && ['array', 'set', 'object', 'map'].includes(node.t);

function containerSummary(node) {
  const total = Number(node.total) || 0;
  switch (node.t) {
    case 'array': return `${node.label ?? '数组'}，共 ${total} 项`;
    case 'set': return `Set，共 ${total} 项`;
    case 'map': return `Map，共 ${total} 项`;
    default: return `${node.label ? `${node.label} ` : ''}对象，${total} 个键`;
  }
}

function leafElement(node) {
  const span = el('span', leafText(node, true), `v-leaf v-${node.t}`);
  if (node.t === 'string' && typeof node.length === 'number') {
    const shown = String(node.v ?? '').length;
    const note = el('span', `（共 ${node.length} 个字符，只显示前 ${shown} 个）`, 'v-note');
    const wrap = el('span');
    wrap.append(span, note);
    return wrap;
  }
  return span;
}

/**
 * The tree as elements: containers are <details> (the top one and small ones under it start
 * open), leaves are spans. `budget` caps the elements made for a tree of any size.
 */
export function renderValueTree(tree, { budget = 20000 } = {}) {
  let left = budget;
  const keyLabel = (key) => el('span', key, 'v-key');

  function child(node, key, depth) {
    const li = el('li');
    left -= 1;
    if (left < 0) {
      li.append(el('span', '……（内容过多，未全部显示）', 'v-note'));
      return li;
    }
    if (isContainer(node)) {
      li.append(container(node, key, depth));
    } else {
      if (key !== null) li.append(keyLabel(key), ': ');
      li.append(isNode(node) ? leafElement(node) : el('span', '?', 'v-leaf'));
    }
    return li;
  }

  function container(node, key, depth) {
    const details = el('details', undefined, 'v-node');
    const summary = el('summary');
    if (key !== null) summary.append(keyLabel(key), ': ');
    summary.append(el('span', containerSummary(node), 'v-kind'));
    const preview = treeText(node, { max: 80 });
    summary.append(' ', el('span', preview, 'v-preview'));
    details.append(summary);
    const total = Number(node.total) || 0;
    details.open = depth === 0 || (depth === 1 && total <= 10);
    const ul = el('ul', undefined, 'v-children');
    if (node.t === 'object') {
      for (const entry of list(node.entries)) ul.append(child(entry?.[1], String(entry?.[0]), depth + 1));
    } else if (node.t === 'map') {
      for (const entry of list(node.entries)) ul.append(child(entry?.[1], treeText(entry?.[0], { max: 80, quote: true }), depth + 1));
    } else {
      list(node.items).forEach((item, i) => ul.append(child(item, String(i), depth + 1)));
    }
    const shown = node.t === 'object' || node.t === 'map' ? list(node.entries).length : list(node.items).length;
    if (total > shown) {
      const unit = node.t === 'object' ? '个键' : '项';
      ul.append(el('li', `……只显示前 ${shown} ${unit}，共 ${total} ${unit}`, 'v-note'));
    }
    if (total === 0) ul.append(el('li', '（空）', 'v-note'));
    details.append(ul);
    return details;
  }

  const root = el('div', undefined, 'value-tree');
  if (isContainer(tree)) root.append(container(tree, null, 0));
  else root.append(isNode(tree) ? leafElement(tree) : el('span', '?', 'v-leaf'));
  return root;
}
