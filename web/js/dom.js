// The few DOM helpers every module of the page uses.

/** The element with id `id`. */
export const $ = (id) => document.getElementById(id);

/** A new `tag` element with the text `text` and the class `className`, each when given. */
export function el(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  if (className) node.className = className;
  return node;
}

/** `value` as the text of a double-quoted HTML attribute. */
export function escapeAttribute(value) {
  return value.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/\u00a0/g, '&nbsp;');
}
