// The Markdown renderer of the SKILL.md view, bundled by
// scripts/web-bundle.mjs into web/vendor/markdown.js.
export { default as MarkdownIt } from 'markdown-it';
