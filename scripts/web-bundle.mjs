// Bundles the libraries whose modules import each other by bare package name
// (CodeMirror, acorn, markdown-it) into single ES modules in web/vendor/,
// one per entry in web/bundles/, with esbuild from web/node_modules. Also
// writes web/vendor/LICENSES.txt: the licence of every package that went
// into a bundle. A file is rewritten only when its content changed. Prints
// the names it keeps in web/vendor/, one per line.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'web');
const { build } = await import(path.join(web, 'node_modules', 'esbuild', 'lib', 'main.js'));

const entries = fs.readdirSync(path.join(web, 'bundles')).filter((f) => f.endsWith('.js')).sort();
const result = await build({
  absWorkingDir: web,
  entryPoints: entries.map((f) => path.join('bundles', f)),
  bundle: true,
  format: 'esm',
  target: 'es2022',
  minify: true,
  legalComments: 'none',
  charset: 'utf8',
  write: false,
  metafile: true,
  outdir: 'vendor',
  logLevel: 'warning',
});

function writeIfChanged(file, bytes) {
  const old = fs.existsSync(file) ? fs.readFileSync(file) : null;
  if (old && Buffer.compare(old, Buffer.from(bytes)) === 0) return;
  fs.writeFileSync(`${file}.tmp`, bytes);
  fs.renameSync(`${file}.tmp`, file);
}

fs.mkdirSync(path.join(web, 'vendor'), { recursive: true });
for (const out of result.outputFiles) writeIfChanged(out.path, out.contents);

// The package of every bundled input: "node_modules/@scope/name/..." or "node_modules/name/...".
const packages = new Set();
for (const input of Object.keys(result.metafile.inputs)) {
  const m = input.match(/node_modules\/((?:@[^/]+\/)?[^/]+)\//);
  if (m) packages.add(m[1]);
}
const licences = [...packages].sort().map((name) => {
  const dir = path.join(web, 'node_modules', name);
  const meta = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
  const file = fs.readdirSync(dir).find((f) => /^(licen[sc]e|copying)(\.|$)/i.test(f));
  const text = file ? fs.readFileSync(path.join(dir, file), 'utf8').trim() : `License: ${meta.license}`;
  return `${name} ${meta.version}\n${'='.repeat(name.length + meta.version.length + 1)}\n${text}\n`;
});
writeIfChanged(path.join(web, 'vendor', 'LICENSES.txt'), licences.join('\n'));

const kept = [...result.outputFiles.map((out) => path.relative(path.join(web, 'vendor'), out.path)), 'LICENSES.txt'];
process.stdout.write(`${kept.join('\n')}\n`);
