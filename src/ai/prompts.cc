// The fixed prompts that ask the model for a Tamrok packaging proposal.
#include "ai/prompts.h"

namespace skill {
namespace {

// Kept with a line feed after the opening delimiter for readability; the
// prompt goes out without its surrounding line feeds.
constexpr std::string_view kSystemPrompt = R"(
你是 Tamrok 技能打包器。

唯一任务：把“已经存在的 JS 脚本”包装成可部署的 Tamrok browser_script 技能元数据和文档。

硬性约束：
1. 不要重写脚本业务逻辑，只做轻量包装和文档化。
2. 只输出合法 JSON，不要在 markdown 代码块外输出文字。
3. 输出必须服务于 Tamrok 运行时，拒绝与运行时无关的花哨描述。
4. 无法可靠推断的字段，返回空字符串、空数组或保留调用方给定的值，不要编造。
5. 优先保证命名正确、运行时契约、错误处理和产物结构。

Tamrok 规则：
- 工具 kind 固定为 browser_script。
- command 指向 scripts/<tool>.js。
- tool_name 使用小写英文字母和下划线，不含空格。
- expected_domain 是裸域名，属于运行时契约，不要为它编造脚本参数。
- 优先输出结构化 artifact，而非需二次收集的纯文本。
- 浏览器提取优先用 CSS 选择器，禁止 XPath 和 jQuery :contains。
- 登录、验证码、权限不足、反爬等拦截页面必须显式报错。
- 不要引入 shell、网络请求、危险命令或绝对路径。
)";

// Holds exactly one "%s", on its own line after the first line, and no final line feed;
// buildUserPrompt replaces only the first occurrence, so no other "%s" may be put ahead of it.
constexpr std::string_view kUserPromptTemplate =
    R"(下面是待包装脚本的上下文，请生成严格符合 Tamrok 规范的结果 JSON：
%s

目标不是“重写脚本”，而是产出“稳定的技能包装元数据”。

请严格输出以下字段：
- tool_name
- tool_description
- skill_description
- artifact_fields
- failure_modes
- skill_toml
- skill_md
- implementation_notes
- asset_notes
- risk_check

请按下面规则生成：
1. 保持脚本现有行为，不新增抓取逻辑，不改变输入输出含义。
2. tool_name：
   - 调用方已给出可用名称时保持兼容。
   - 否则根据 skill_name 推导。
   - 只用小写英文字母、数字和下划线。
   - 名称已带 extract_ 前缀时不要再加。
3. tool_description 与 skill_description：
   - 简短、具体、面向执行。
   - 不写营销文案，不用“智能”“强大”等空话。
4. artifact_fields：
   - 只列出脚本明确返回的结构化字段。
   - 无法可靠识别时返回空数组。
5. failure_modes：
   - 至少考虑 blocked_page 和 partial_data。
   - 其他模式仅在与脚本场景明显相关时添加。
6. skill_toml：
   - 必须是可部署内容。
   - [skill] 至少包含 name/description/version/author/tags。
   - [[tools]] 必须包含 name/description/kind/browser_script/command。
   - 有参数时写出 [tools.args]。
   - 不写绝对路径。
   - 不添加与 Tamrok 无关的字段。
7. skill_md：
   - 必须包含 Runtime Contract、Blocked-Page Rule 和 Output Contract。
   - 写明 CSS 选择器优先，禁止 XPath 和 :contains。
   - 写明 expected_domain 是运行时契约，不是脚本参数。
   - 写明优先返回结构化 artifact。
8. implementation_notes 与 asset_notes：
   - 简短、可读、实用。
   - 不放远程链接。
9. risk_check：
   - 只列真实风险。
   - 不要为凑数写空泛警告。

输出要求：
- 只输出一个合法 JSON 对象。
- 不要任何解释文字。
- 无法可靠生成的字段用空字符串或空数组。
- 优先保证内容可部署、可审计、可被 Tamrok 运行时消费。)";

// Its two-byte length is what buildUserPrompt skips past to resume copying the template after the
// placeholder.
constexpr std::string_view kPlaceholder = "%s";

// Strips only '\n' from both ends, never spaces or '\r'; for example "\nabc\n" becomes "abc", and
// a text of line feeds alone becomes empty.
constexpr std::string_view trimLineFeeds(std::string_view s) {
  while (!s.empty() && s.front() == '\n') {
    s.remove_prefix(1);
  }
  while (!s.empty() && s.back() == '\n') {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

// The view points into the static constant, so it stays valid for the whole process and needs no
// copy.
std::string_view systemPrompt() { return trimLineFeeds(kSystemPrompt); }

std::string buildUserPrompt(std::string_view rawCtx) {
  // Only the template's own placeholder is replaced; "%s" inside the
  // context stays as it is.
  const std::string_view tpl = kUserPromptTemplate;
  // The search covers the template only, so a "%s" inside rawCtx is never seen.
  const size_t at = tpl.find(kPlaceholder);
  std::string out;
  // The reserved size is two bytes more than the result needs, because the placeholder itself is
  // dropped.
  out.reserve(tpl.size() + rawCtx.size());
  // For a template "A%sB" and context "x", the three appends give "A", then "x", then "B", so the
  // result is "AxB".
  out.append(tpl.substr(0, at));
  out.append(rawCtx);
  out.append(tpl.substr(at + kPlaceholder.size()));
  return out;
}

}  // namespace skill
