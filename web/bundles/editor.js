// What the page takes from CodeMirror 6, bundled by scripts/web-bundle.mjs
// into web/vendor/editor.js (CodeMirror's packages import each other by
// bare name, which a browser cannot resolve without a bundle).
export { Compartment, EditorState, Prec } from '@codemirror/state';
export {
  EditorView, crosshairCursor, drawSelection, dropCursor, highlightActiveLine,
  highlightActiveLineGutter, highlightSpecialChars, keymap, lineNumbers, placeholder,
  rectangularSelection,
} from '@codemirror/view';
export { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
export { highlightSelectionMatches, searchKeymap } from '@codemirror/search';
export {
  StreamLanguage, bracketMatching, defaultHighlightStyle, foldGutter, foldKeymap,
  indentOnInput, syntaxHighlighting,
} from '@codemirror/language';
export { closeBrackets, closeBracketsKeymap } from '@codemirror/autocomplete';
export { lintGutter, setDiagnostics } from '@codemirror/lint';
export { javascript } from '@codemirror/lang-javascript';
export { markdown } from '@codemirror/lang-markdown';
export { toml } from '@codemirror/legacy-modes/mode/toml';
export { oneDark } from '@codemirror/theme-one-dark';
