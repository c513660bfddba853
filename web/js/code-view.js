// CodeMirror set up for the page: the script editor's extensions, the read-only file views, and
// a light or dark theme that follows the system setting.

import {
  Compartment, EditorState, EditorView, StreamLanguage, bracketMatching, closeBrackets,
  closeBracketsKeymap, crosshairCursor, defaultHighlightStyle, defaultKeymap, drawSelection,
  dropCursor, foldGutter, foldKeymap, highlightActiveLine, highlightActiveLineGutter,
  highlightSelectionMatches, highlightSpecialChars, history, historyKeymap, indentOnInput,
  indentWithTab, javascript, keymap, lineNumbers, markdown, oneDark, rectangularSelection,
  searchKeymap, syntaxHighlighting, toml,
} from '../vendor/editor.js';

const darkQuery = window.matchMedia('(prefers-color-scheme: dark)');
const themed = new Set();

function themeFor(dark) {
  return dark ? oneDark : syntaxHighlighting(defaultHighlightStyle, { fallback: true });
}

// Every view made here switches theme with the system.
darkQuery.addEventListener('change', () => {
  for (const { view, theme } of themed) {
    view.dispatch({ effects: theme.reconfigure(themeFor(darkQuery.matches)) });
  }
});

// Sizes and fonts shared by the editor and the file views.
const baseTheme = EditorView.theme({
  '&': { fontSize: '0.85rem', border: '1px solid var(--border)', borderRadius: '4px' },
  '.cm-scroller': { fontFamily: 'ui-monospace, "SFMono-Regular", Menlo, Consolas, monospace' },
  '&.cm-focused': { outline: '3px solid var(--focus)', outlineOffset: '0' },
});

// A view's theme lives in the compartment `theme`, which starts with the system's current one.
function themeExtension(theme) {
  return theme.of(themeFor(darkQuery.matches));
}

// From now on `view` switches theme with the system.
function followSystemTheme(view, theme) {
  themed.add({ view, theme });
}

/**
 * The script editor in `parent`: JavaScript, line numbers, Tab indents (Escape, then Tab,
 * leaves), search, undo, bracket matching. `extra` adds the caller's own extensions. Returns
 * the view and `setHighlighting(on)`, which switches the JavaScript highlighter on or off.
 */
export function createEditor(parent, { doc, extra = [], highlight = true }) {
  const theme = new Compartment();
  const language = new Compartment();
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc,
      extensions: [
        extra,
        lineNumbers(),
        highlightActiveLineGutter(),
        highlightSpecialChars(),
        history(),
        foldGutter(),
        drawSelection(),
        dropCursor(),
        EditorState.allowMultipleSelections.of(true),
        indentOnInput(),
        bracketMatching(),
        closeBrackets(),
        rectangularSelection(),
        crosshairCursor(),
        highlightActiveLine(),
        highlightSelectionMatches(),
        keymap.of([
          ...closeBracketsKeymap, ...defaultKeymap, ...searchKeymap, ...historyKeymap, ...foldKeymap,
          indentWithTab,
        ]),
        language.of(highlight ? javascript() : []),
        baseTheme,
        themeExtension(theme),
      ],
    }),
  });
  followSystemTheme(view, theme);
  return {
    view,
    setHighlighting(on) {
      view.dispatch({ effects: language.reconfigure(on ? javascript() : []) });
    },
  };
}

// The language of a package file, by its name.
function languageOf(path) {
  if (path.endsWith('.toml')) return StreamLanguage.define(toml);
  if (path.endsWith('.md')) return markdown();
  if (path.endsWith('.js')) return javascript();
  return [];
}

/** A read-only view of `text` in `parent`, highlighted for `path`, with line numbers. */
export function createFileView(parent, { label }) {
  const theme = new Compartment();
  const language = new Compartment();
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: '',
      extensions: [
        EditorState.readOnly.of(true),
        EditorView.editable.of(false),
        EditorView.contentAttributes.of({ 'aria-label': label, tabindex: '0' }),
        lineNumbers(),
        highlightSpecialChars(),
        drawSelection(),
        keymap.of([...defaultKeymap, ...searchKeymap]),
        language.of([]),
        baseTheme,
        themeExtension(theme),
      ],
    }),
  });
  followSystemTheme(view, theme);
  return {
    view,
    /** Shows `text` as the file `path`. */
    show(path, text) {
      view.dispatch({
        changes: { from: 0, to: view.state.doc.length, insert: text },
        effects: language.reconfigure(languageOf(path)),
        selection: { anchor: 0 },
      });
      view.scrollDOM.scrollTop = 0;
    },
  };
}
