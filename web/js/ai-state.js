// Whether a conversion would ask the model: the service's effective settings (GET /api/config)
// completed by this request's overrides, resolved the way the service resolves them.

function originOf(url) {
  try {
    const u = new URL(url);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.origin : '';
  } catch {
    return '';
  }
}

/**
 * The settings a conversion would use: {enabled, reason, baseUrl, model, overridden}.
 * `config` is the /api/config reply (or null before it arrived), `overrides` the trimmed
 * {base_url, api_key, model} the user typed. The stored key only goes with the stored address:
 * pointing the model at another origin needs a key of its own.
 */
export function effectiveAi(config, overrides) {
  const stored = config ?? { base_url: '', api_key_present: false, model: '' };
  const baseUrl = overrides.base_url || stored.base_url || '';
  let keyPresent = overrides.api_key !== '' || Boolean(stored.api_key_present);
  if (overrides.base_url && originOf(overrides.base_url) !== originOf(stored.base_url || '')) {
    keyPresent = overrides.api_key !== '';
  }
  const overridden = Boolean(overrides.base_url || overrides.api_key || overrides.model);
  let reason = '';
  if (!config && !overridden) reason = '尚未读取 AI 设置';
  else if (!baseUrl) reason = '未配置 Base URL';
  else if (!originOf(baseUrl)) reason = 'Base URL 无效，需要以 http:// 或 https:// 开头';
  else if (!keyPresent) {
    reason = overrides.base_url && stored.api_key_present ? '另一个 Base URL 需要填写自己的 API 密钥' : '未配置 API 密钥';
  }
  return { enabled: reason === '', reason, baseUrl, model: overrides.model || stored.model || '', overridden };
}

/** The status line's text for the effective settings. */
export function aiStatusText(state) {
  if (state.enabled) return state.overridden ? '已启用（使用本次覆盖设置）' : '已启用';
  return `未启用（${state.reason}）`;
}
