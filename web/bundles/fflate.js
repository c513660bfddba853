// The zip writer of the package download, bundled by scripts/web-bundle.mjs
// into web/vendor/fflate.js.
export { zipSync } from 'fflate';
