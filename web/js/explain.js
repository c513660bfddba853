// Chinese explanations of what the service replies: the API's error texts, with the form field
// each one is about, and every reason the service gives for converting without the model.

/** An explained API failure: `text` for people, `field` the id of the form field at fault (or ''). */
function explained(text, field = '') {
  return { text, field };
}

// Errors of the convert endpoint and the other API paths, by their exact text or their start.
const EXACT_ERRORS = new Map([
  ['missing js_script_code or js_script_path', explained('请先粘贴脚本、载入脚本文件，或填写服务所在机器上的脚本路径。', 'script')],
  ['js_script_path 或 js_script_code 需要提供其一', explained('请先粘贴脚本、载入脚本文件，或填写服务所在机器上的脚本路径。', 'script')],
  ['脚本内容为空', explained('脚本只有空白，没有可转换的内容。', 'script')],
  ['request body too large', explained('脚本太大，服务拒绝接收。请拆分脚本，或改用服务所在机器上的脚本路径。', 'script')],
  ['bad json', explained('页面发送的请求无法解析。请刷新页面后重试。')],
  ['invalid body', explained('请求在传输中断开，服务没有收到完整内容。请重试。')],
  ['server busy', explained('服务正忙于其他转换，内存余量不足。请稍后重试。')],
  ['method not allowed', explained('服务不接受这种请求方式。请刷新页面后重试。')],
  ['forbidden host', explained('服务拒绝了这个地址。请用 http://127.0.0.1 或 http://localhost 打开本页。')],
  ['forbidden origin', explained('服务拒绝了来自其他网站的请求。请直接打开服务自己的页面。')],
  ['forbidden user', explained('服务只接受运行它的用户发来的请求。')],
  ['missing path', explained('没有给出技能包目录。')],
  ['invalid path', explained('技能包目录路径无效。')],
  ['invalid tool', explained('工具名称无效。', 'tool-name')],
  ['not a directory', explained('技能包目录的位置上是一个文件，不是目录。', 'skill-root')],
  ['target directory not found', explained('技能包目录不存在，可能已被移动或删除。')],
  ['open command not available', explained('服务所在机器上没有可以打开目录的程序（xdg-open 或 open）。')],
]);

const PREFIX_ERRORS = [
  ['读取 js_script_path 失败', explained('服务无法读取这个脚本路径：文件不存在、不是普通文件或没有读取权限。', 'script-path')],
  ['创建目录失败', explained('服务无法在技能根目录下创建技能包目录。请检查技能根目录和它的权限。', 'skill-root')],
  ['锁定目录失败', explained('服务无法锁定技能包目录，可能有另一次转换正在写入同一目录。', 'skill-root')],
  ['写入 ', explained('写入技能包文件失败，磁盘上原有的技能包保持不变。请检查磁盘空间和目录权限。', 'skill-root')],
];

/**
 * Explains an API error message (`status` 0 means no reply arrived). Returns {text, field};
 * an unknown text gets a general sentence, the original stays shown beneath it by the caller.
 */
export function explainApiError(message, status = 500) {
  if (status === 0) return explained(message);
  const exact = EXACT_ERRORS.get(message);
  if (exact) return exact;
  for (const [prefix, entry] of PREFIX_ERRORS) {
    if (message.startsWith(prefix)) return entry;
  }
  if (status >= 500) return explained('服务在转换时出错。');
  return explained('服务拒绝了这个请求。');
}

// The reasons the model was not used or its answer was not taken, by their start.
const FALLBACK_REASONS = [
  ['AI disabled by request', '本次转换没有勾选“使用 AI”，只用了内置规则。'],
  ['missing AI base_url', '没有配置模型服务的 Base URL，只用了内置规则。'],
  ['missing AI api_key', '没有配置 API 密钥，没有询问模型，只用了内置规则。'],
  ['AI disabled by resolved config', 'AI 设置不完整，没有询问模型，只用了内置规则。'],
  ['build request failed', 'Base URL 无效（需要以 http:// 或 https:// 开头并带主机名），没有询问模型。'],
  ['request cancelled', '转换已取消，服务没有再等模型的回答。'],
  ['request failed: invalid header field value', 'API 密钥含有换行等控制字符，无法发送。'],
  ['request failed', '无法连接模型服务（网络不通、地址错误或超时），已回退到内置规则。'],
  ['http 401', '模型服务拒绝了 API 密钥（HTTP 401），已回退到内置规则。'],
  ['http 403', '模型服务拒绝访问（HTTP 403），已回退到内置规则。'],
  ['http 404', '模型服务上没有这个地址（HTTP 404）：请检查 Base URL。已回退到内置规则。'],
  ['http 429', '模型服务限流或额度不足（HTTP 429），已回退到内置规则。'],
  ['http 5', '模型服务出错（HTTP 5xx），已回退到内置规则。'],
  ['http ', '模型服务返回了错误状态，已回退到内置规则。'],
  ['response json parse failed', '模型服务的回复不是 JSON，已回退到内置规则。'],
  ['provider error', '模型服务报告了错误，已回退到内置规则。'],
  ['response missing valid JSON payload', '模型的回答里没有可用的 JSON，已回退到内置规则。'],
  ['response schema parse failed', '模型回答的 JSON 字段类型不对，已回退到内置规则。'],
  ['response did not contain usable AI fields', '模型的回答里没有可用的字段，已回退到内置规则。'],
];

/** The text the page shows for a syntax error of the script (see syntax-check.js). */
export function syntaxErrorText(error) {
  const where = `脚本无法解析：第 ${error.line} 行第 ${error.column} 列 ${error.message}`;
  return error.typescript ? `${where}（这是 TypeScript 语法，运行时只执行 JavaScript）` : where;
}

/** A Chinese sentence for a fallback reason the service gave; '' for none. */
export function explainFallback(reason) {
  if (!reason) return '';
  for (const [prefix, text] of FALLBACK_REASONS) {
    if (reason.startsWith(prefix)) return text;
  }
  return '没有采用模型的回答，已回退到内置规则。';
}
