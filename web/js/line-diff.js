// A line diff between what is on disk and what a conversion would write, by jsdiff
// (bundled into web/vendor/diff.js from npm): hunks with a few lines of context. Texts too different for a
// quick diff are listed whole instead.

import { structuredPatch } from '../vendor/diff.js';

const CONTEXT_LINES = 3;
// Past this many differing lines the diff would cost more than it tells.
const MAX_EDITS = 2000;

/** Splits a text into lines; a final line feed does not start another line. */
export function splitLines(text) {
  if (text === '') return [];
  const lines = text.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  return lines;
}

/**
 * The edits that turn `before` into `after`: {added, removed, hunks, whole}. Each hunk is
 * {oldStart, newStart, lines: [[kind, text]]} with kind ' ', '-' or '+' and 1-based starts;
 * `whole` is true when the texts differ too much and the one hunk lists both in full.
 */
export function diffLines(before, after) {
  const patch = structuredPatch('', '', before, after, '', '', {
    context: CONTEXT_LINES, maxEditLength: MAX_EDITS,
  });
  let hunks;
  if (patch) {
    hunks = patch.hunks.map((hunk) => ({
      oldStart: Math.max(hunk.oldStart, 1),
      newStart: Math.max(hunk.newStart, 1),
      // "\ No newline at end of file" marks are not lines of either text.
      lines: hunk.lines.filter((line) => !line.startsWith('\\')).map((line) => [line[0], line.slice(1)]),
    }));
  } else {
    const lines = [...splitLines(before).map((l) => ['-', l]), ...splitLines(after).map((l) => ['+', l])];
    hunks = [{ oldStart: 1, newStart: 1, lines }];
  }
  let added = 0;
  let removed = 0;
  for (const hunk of hunks) {
    for (const [kind] of hunk.lines) {
      if (kind === '+') added++;
      else if (kind === '-') removed++;
    }
  }
  return { added, removed, hunks, whole: !patch };
}
