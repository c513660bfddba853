// Calls to the local service's JSON API; every failure becomes an Error with a readable message.

const NETWORK_MESSAGE = '无法连接到本地服务，请确认 skill-convertor -serve 仍在运行。';

/** An API failure: `status` is the HTTP status, or 0 when no reply arrived. */
export class ApiError extends Error {
  constructor(message, status) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
  }
}

/** Returns true when the error comes from an aborted request (a cancelled preview). */
export function isAbort(err) {
  return err instanceof DOMException && err.name === 'AbortError';
}

// Turns a non-2xx reply into a message: the service's {"error"} text when it sent one,
// otherwise the status line and the start of whatever body came back.
function errorMessage(res, body, text) {
  if (body && typeof body.error === 'string' && body.error.trim() !== '') {
    return body.error;
  }
  const snippet = text.trim().slice(0, 200);
  return `HTTP ${res.status}${res.statusText ? ' ' + res.statusText : ''}${snippet ? '：' + snippet : ''}`;
}

async function request(url, init = {}) {
  let res;
  let text;
  try {
    res = await fetch(url, { cache: 'no-store', ...init });
    text = await res.text();
  } catch (err) {
    if (isAbort(err)) {
      throw err;
    }
    throw new ApiError(NETWORK_MESSAGE, 0);
  }
  let body = null;
  try {
    body = text ? JSON.parse(text) : null;
  } catch {
    body = null;
  }
  if (!res.ok) {
    throw new ApiError(errorMessage(res, body, text), res.status);
  }
  if (body === null || typeof body !== 'object' || Array.isArray(body)) {
    throw new ApiError(`服务返回的内容无法解析（HTTP ${res.status}）`, res.status);
  }
  return body;
}

/** GET /api/config: the effective AI settings (masked key) and the service's skill root. */
export function getConfig() {
  return request('/api/config');
}

/** POST /api/convert: returns the SkillResult; `signal` cancels the request. */
export function convert(payload, { signal } = {}) {
  return request('/api/convert', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(payload),
    signal,
  });
}

/** GET /api/open-dir: opens the folder on the service's machine; returns {ok, target_dir}. */
export function openDir(path) {
  return request('/api/open-dir?path=' + encodeURIComponent(path));
}

/** GET /api/check: checks the package folder on the service's machine; returns {package_dir, ok, findings}. */
export function checkPackage(path) {
  return request('/api/check?path=' + encodeURIComponent(path));
}

/**
 * GET /api/package: the package folder's absolute path, whether it exists, and the current
 * text of its own files ({package_dir, exists, files: [{path, state, size, content}]}); the
 * script is reported for `tool` only.
 */
export function getPackage(path, tool, { signal } = {}) {
  const query = `path=${encodeURIComponent(path)}${tool ? `&tool=${encodeURIComponent(tool)}` : ''}`;
  return request(`/api/package?${query}`, { signal });
}
