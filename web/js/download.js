// Hands a Blob to the browser as a file to save.

/** Offers `blob` as a download named `filename`. */
export function downloadBlob(blob, filename) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = filename;
  document.body.append(link);
  link.click();
  link.remove();
  // The browser may still be reading the URL when click() returns.
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}
