// jsdiff's patch maker for the line diff shown before files are replaced,
// bundled by scripts/web-bundle.mjs into web/vendor/diff.js.
export { structuredPatch } from 'diff';
