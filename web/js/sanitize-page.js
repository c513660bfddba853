// A saved page made safe to show in the trial frame: read from its bytes with the right character
// set, then parsed inertly (DOMParser runs nothing and loads nothing) and stripped of everything
// that would run code, load another document or leave the page. Structure, classes, text and
// inline styles stay, so that a script's selectors find what they find on the real page.
//
// This is the first fence only: the frame's content security policy refuses every script but the
// runner and every request, whatever gets past here.

import { escapeAttribute } from './dom.js';

// Elements dropped with everything inside them.
const DROPPED = new Set([
  'script', 'noscript', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'base',
  'portal', 'fencedframe',
]);

// Attributes that hold an address a browser may follow.
const URL_ATTRIBUTES = new Set(['href', 'src', 'action', 'formaction', 'xlink:href', 'data', 'poster']);

// SVG animation elements can set an attribute to an address later on.
const ANIMATIONS = new Set(['animate', 'set', 'animatemotion', 'animatetransform']);

/** Whether `value` is a javascript: address (browsers ignore control characters and spaces in it). */
export function isScriptUrl(value) {
  return /^javascript:/i.test(String(value).replace(/[\u0000-\u0020\u007f]/g, ''));
}

function dropped(el) {
  const name = el.localName.toLowerCase();
  if (DROPPED.has(name)) return true;
  if (name === 'meta') return el.hasAttribute('http-equiv');
  if (name === 'link') {
    const rel = (el.getAttribute('rel') ?? '').toLowerCase().split(/\s+/).filter(Boolean);
    return !(rel.length === 1 && rel[0] === 'stylesheet');
  }
  if (ANIMATIONS.has(name)) {
    const target = (el.getAttribute('attributeName') ?? '').toLowerCase();
    return target === 'href' || target === 'xlink:href';
  }
  return false;
}

// Cleans the elements under `root` (a document or a template's content); returns how many
// elements and attributes were taken out.
function clean(root) {
  let removed = 0;
  for (const el of [...root.querySelectorAll('*')]) {
    if (dropped(el)) {
      el.remove();
      removed += 1;
      continue;
    }
    for (const attr of [...el.attributes]) {
      const name = attr.name.toLowerCase();
      if (name.startsWith('on') || name === 'ping' || name === 'srcdoc'
          || (URL_ATTRIBUTES.has(name) && isScriptUrl(attr.value))) {
        el.removeAttributeNode(attr);
        removed += 1;
      }
    }
    if (el.localName === 'template' && el.content) removed += clean(el.content);
  }
  return removed;
}

function attributeText(el) {
  return [...el.attributes].map((a) => ` ${a.name}="${escapeAttribute(a.value)}"`).join('');
}

/**
 * The sanitized parts of an HTML page: the attributes of <html> and <body> as markup text, the
 * inner markup of <head> and <body>, whether the page asked for standards mode (a doctype),
 * and how many elements and attributes were removed.
 */
export function sanitizePage(html) {
  const doc = new DOMParser().parseFromString(String(html), 'text/html');
  const removed = clean(doc);
  // A frameset page has no <body> left once its frames are gone.
  const body = doc.body ?? doc.createElement('body');
  return {
    standards: doc.compatMode === 'CSS1Compat',
    htmlAttributes: attributeText(doc.documentElement),
    head: doc.head.innerHTML,
    bodyAttributes: attributeText(body),
    body: body.innerHTML,
    removed,
  };
}

// The character set a page's first bytes declare in a <meta>, if any.
function declaredCharset(bytes) {
  const head = String.fromCharCode(...bytes.subarray(0, 4096));
  const match = /<meta[^>]+charset\s*=\s*["']?\s*([\w.:-]+)/i.exec(head);
  return match ? match[1] : '';
}

/**
 * The text of a saved page from its bytes: a byte order mark wins, then a <meta> charset in the
 * first 4 KB, then UTF-8 (the default of pages saved by today's browsers). Returns the text and
 * the encoding used.
 */
export function decodePage(bytes) {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let label = 'utf-8';
  if (data[0] === 0xef && data[1] === 0xbb && data[2] === 0xbf) label = 'utf-8';
  else if (data[0] === 0xff && data[1] === 0xfe) label = 'utf-16le';
  else if (data[0] === 0xfe && data[1] === 0xff) label = 'utf-16be';
  else label = declaredCharset(data) || 'utf-8';
  let decoder;
  try {
    decoder = new TextDecoder(label);
  } catch {
    decoder = new TextDecoder('utf-8');
  }
  // A page that declares UTF-16 in its markup is really ASCII-compatible: read it as UTF-8.
  if (decoder.encoding.startsWith('utf-16') && !(data[0] === 0xff || data[0] === 0xfe)) {
    decoder = new TextDecoder('utf-8');
  }
  return { text: decoder.decode(data), encoding: decoder.encoding };
}
