// The package as one zip file, built in the page with fflate (web/vendor/,
// from npm through scripts/web-deps.sh): every file under one folder, each
// folder as an entry of its own, the same bytes for the same files.
import { zipSync } from '../vendor/fflate.js';

// Every entry's modification time: 1980-01-01 00:00, the earliest a zip can
// hold. fflate writes the local-time fields of the Date it is given, so the
// Date is made from local fields too and the bytes do not depend on the
// time zone.
const ENTRY_TIME = new Date(1980, 0, 1, 0, 0, 0);

// The segments of a relative path such as "scripts/x.js"; throws on an empty,
// absolute or escaping path, or one with backslashes.
function segments(path, what) {
  const text = String(path);
  const parts = text.split('/');
  if (text.includes('\\') || parts.some((p) => p === '' || p === '.' || p === '..')) {
    throw new Error(`${what} is not a relative path: ${JSON.stringify(text)}`);
  }
  return parts;
}

/**
 * Zips `files` (relative path -> text) as `<folder>/<path>`, UTF-8 encoded,
 * preceded by an entry for each folder on the way, in the order of the keys.
 * Returns a Blob of type application/zip.
 */
export function packageZip(files, folder) {
  const root = segments(folder, 'folder').join('/');
  const encoder = new TextEncoder();
  // Every name holds a "/", so no key is an array index and the object keeps
  // insertion order, which zipSync follows. No prototype: `in` sees only
  // the entries.
  const entries = Object.create(null);
  const clash = (name) => new Error(`${name} is both a file and a folder`);
  const addFolder = (dir) => {
    if (dir in entries) throw clash(dir);
    if (!(`${dir}/` in entries)) {
      entries[`${dir}/`] = [new Uint8Array(0), { level: 0 }];
    }
  };
  addFolder(root);
  for (const [path, text] of Object.entries(files)) {
    const parts = segments(path, 'file path');
    let dir = root;
    for (const part of parts.slice(0, -1)) {
      dir += `/${part}`;
      addFolder(dir);
    }
    const name = `${root}/${parts.join('/')}`;
    if (`${name}/` in entries) throw clash(name);
    entries[name] = encoder.encode(String(text));
  }
  const bytes = zipSync(entries, { level: 6, mtime: ENTRY_TIME });
  return new Blob([bytes], { type: 'application/zip' });
}
