// Parses a script the way the runtime runs it: the body of an async function of `args`, in
// strict mode, so that top-level `return` and `await` are fine and `with` is not. A syntax error
// comes back with its line and column in the script, and says so when the text around it is
// TypeScript rather than JavaScript.

import { parse } from '../vendor/parser.js';
import { suggestResultFields } from './result-fields.js';

// Strict mode without a line of its own, so that line numbers stay the script's.
const PRELUDE = '"use strict";';

// Marks of TypeScript on the line of a syntax error: annotations, declarations, assertions.
const TYPESCRIPT_MARKS = [
  /^\s*(export\s+)?(declare\s+)?(interface|type|enum|namespace|abstract\s+class)\s+[A-Za-z_$]/,
  /[\w$)\]?]\s*:\s*(?:string|number|boolean|any|unknown|void|never|object|bigint|symbol|[A-Z][\w$.]*)\s*(?:<[^<>]*>)?\s*(?:\[\])*\s*[=,;)\]{|&>]/,
  /\bas\s+(const\b|(string|number|boolean|any|unknown)\b|[A-Z][\w$.]*)/,
  /\b(public|private|protected|readonly)\s+[A-Za-z_$][\w$]*\s*[:;=(]/,
  /[\w$)\]]!\s*[.[]/,
  /[\w$]\s*<\s*[A-Z][\w$.]*(\[\])?(\s*,\s*[A-Z][\w$.]*(\[\])?)*\s*>\s*\(/,
  /\bimplements\s+[A-Z]/,
];

/** True when `line` carries TypeScript syntax. */
export function looksLikeTypeScript(line) {
  return TYPESCRIPT_MARKS.some((mark) => mark.test(line));
}

/** Parses `code` into an ESTree program (the script's body); throws acorn's SyntaxError. */
export function parseScript(code) {
  return parse(PRELUDE + code, {
    ecmaVersion: 'latest',
    sourceType: 'script',
    allowReturnOutsideFunction: true,
    allowAwaitOutsideFunction: true,
  });
}

/**
 * Checks `code`: {error, fields}. `error` is null or {line, column (both 1-based), from, to
 * (offsets in `code`), message, typescript}; `fields` the suggested result fields.
 */
export function checkScript(code) {
  let program;
  try {
    program = parseScript(code);
  } catch (err) {
    if (!(err instanceof SyntaxError) || !err.loc) throw err;
    const { line } = err.loc;
    const column = line === 1 ? err.loc.column - PRELUDE.length : err.loc.column;
    const from = Math.max(0, Math.min(code.length, err.pos - PRELUDE.length));
    const lineText = code.split('\n', line)[line - 1] ?? '';
    const message = err.message.replace(/\s*\(\d+:\d+\)$/, '');
    return {
      error: {
        line, column: column + 1, from, to: Math.min(code.length, from + 1), message,
        typescript: looksLikeTypeScript(lineText),
      },
      fields: [],
    };
  }
  return { error: null, fields: suggestResultFields(program) };
}
