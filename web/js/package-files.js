// The order the package's files are shown in everywhere on the page.

// SKILL.toml, SKILL.md, the script (its name depends on the tool), the references, the assets.
function fileRank(path) {
  if (path === 'SKILL.toml') return 0;
  if (path === 'SKILL.md') return 1;
  if (path.startsWith('scripts/')) return 2;
  if (path.startsWith('references/')) return 3;
  if (path.startsWith('assets/')) return 4;
  return 5;
}

/** `paths` in page order: by kind of file, then by name. */
export function sortedPackagePaths(paths) {
  return [...paths].sort((a, b) => fileRank(a) - fileRank(b) || (a < b ? -1 : a > b ? 1 : 0));
}

/** True when `a` and `b` are the same kind of package file (the script under another name). */
export function sameKindOfFile(a, b) {
  return fileRank(a) === fileRank(b);
}
