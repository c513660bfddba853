// Checks the script off the page's main thread, so that typing never waits for the parser:
// {id, code} in, {id, error, fields} out (see syntax-check.js).
import { checkScript } from './syntax-check.js';

self.addEventListener('message', (event) => {
  const { id, code } = event.data;
  let reply;
  try {
    reply = { id, ...checkScript(code) };
  } catch (err) {
    // A script nested too deeply for the parser's stack: no verdict either way.
    reply = { id, error: null, fields: [], failed: String(err?.message ?? err) };
  }
  self.postMessage(reply);
});
