// SKILL.md rendered: the front matter as it stands, the rest through markdown-it with raw HTML
// off (so a tag in the file shows as text), links opening in a new tab.

import { MarkdownIt } from '../vendor/markdown.js';

const md = new MarkdownIt({ html: false, linkify: false, typographer: false });
const renderLink = md.renderer.rules.link_open
  ?? ((tokens, i, options, _env, self) => self.renderToken(tokens, i, options));
md.renderer.rules.link_open = (tokens, i, options, env, self) => {
  tokens[i].attrSet('target', '_blank');
  tokens[i].attrSet('rel', 'noopener noreferrer');
  return renderLink(tokens, i, options, env, self);
};

/** Splits "---\n...\n---\n" front matter off `text`: [front matter or '', the rest]. */
export function splitFrontMatter(text) {
  const m = text.match(/^---\r?\n([\s\S]*?)\r?\n---[ \t]*(?:\r?\n|$)/);
  return m ? [m[1], text.slice(m[0].length)] : ['', text];
}

/** Fills `box` with `text` rendered. */
export function renderMarkdownInto(box, text) {
  const [front, body] = splitFrontMatter(text);
  box.replaceChildren();
  if (front) {
    const pre = document.createElement('pre');
    pre.className = 'front-matter';
    pre.textContent = front;
    box.append(pre);
  }
  const article = document.createElement('div');
  // markdown-it escapes every HTML tag in the text (html: false) and refuses javascript: links.
  article.innerHTML = md.render(body);
  box.append(article);
}
