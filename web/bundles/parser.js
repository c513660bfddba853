// The JavaScript parser the script check runs in its worker: acorn and its
// walker, bundled by scripts/web-bundle.mjs into web/vendor/parser.js.
export { parse } from 'acorn';
export { ancestor, base, full, fullAncestor, simple } from 'acorn-walk';
