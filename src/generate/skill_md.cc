// Builds SKILL.md from a fixed template, quotes its front-matter values only
// when YAML would misread them, and forces the command path and tool name
// into any SKILL.md text.
#include "generate/skill_md.h"

#include "core/json.h"
#include "core/text.h"
#include "core/utf8.h"
#include "generate/quoted_text.h"

namespace skill {
namespace {

// Words that a YAML 1.1 or 1.2 reader takes for null, a boolean, a special
// number or a merge/value key; compared without regard to ASCII case.
constexpr std::string_view kReservedWords[] = {
    "null", "~",   "true", "false", "yes",  "no", "on",       "off", "y",
    "n",    "inf", "nan",  ".inf",  ".nan", "<<", "infinity", "="};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Characters that a plain YAML scalar cannot hold as they are, or that a
// YAML 1.1 reader treats as line breaks.
bool needsEscape(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF;
}

// Numbers (123, +5, 0x1F, 1_000, 1.5, .5, 1e3), sexagesimals (1:30) and
// timestamps (2001-12-14, 2001-12-14 21:59:43.10 -5) all start with a digit,
// "+" or "."; of those, only a timestamp holds a space.
bool mayReadAsNumberOrDate(std::string_view v) {
  const char c = v[0];
  if (!isDigit(c) && c != '+' && c != '.') {
    return false;
  }
  if (v.find(' ') == std::string_view::npos) {
    return true;
  }
  return v.size() >= 5 && isDigit(v[0]) && isDigit(v[1]) && isDigit(v[2]) &&
         isDigit(v[3]) && v[4] == '-';
}

bool needsQuotes(std::string_view v) {
  if (v.empty()) {
    return true;
  }
  constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
  if (kIndicators.find(v.front()) != std::string_view::npos) {
    return true;
  }
  if (v.find(": ") != std::string_view::npos ||
      v.find(" #") != std::string_view::npos || v.back() == ':') {
    return true;
  }
  for (std::string_view word : kReservedWords) {
    if (equalsIgnoringAsciiCase(v, word)) {
      return true;
    }
  }
  if (mayReadAsNumberOrDate(v)) {
    return true;
  }
  size_t pos = 0;
  while (pos < v.size()) {
    const DecodedChar c = decodeChar(v, pos);
    const bool edge = pos == 0 || pos + c.Width == v.size();
    if (needsEscape(c.CodePoint) || (edge && isUnicodeSpace(c.CodePoint)) ||
        (c.Width == 1 && c.CodePoint == kReplacementChar)) {
      return true;
    }
    pos += c.Width;
  }
  return false;
}

// A YAML double-quoted scalar; a stray byte becomes U+FFFD since a YAML
// stream must be valid Unicode.
std::string quoteYaml(std::string_view v) {
  return quoteEscaped(v, needsEscape);
}

constexpr std::string_view kCommandPrefix = "- command: ";
constexpr std::string_view kToolNamePrefix = "- tool name: `";

bool isCommandLine(std::string_view line) {
  return startsWith(line, kCommandPrefix);
}

// The prefix's backtick, then anything, then a backtick that ends the line.
bool isToolNameLine(std::string_view line) {
  return line.size() > kToolNamePrefix.size() &&
         startsWith(line, kToolNamePrefix) && line.back() == '`';
}

// `content` with every line (up to, not including, its line feed) for which
// `matches` holds replaced by `replacement`. A line that already reads so is
// left alone, and the text is copied only when some line changes: a built
// document, often tens of megabytes for a script with many arguments,
// usually comes back untouched.
std::string replaceLines(std::string content,
                         bool (*matches)(std::string_view line),
                         std::string_view replacement) {
  const std::string_view text = content;
  std::string out;
  bool changed = false;
  size_t copied = 0;  // text before this is in `out` already
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view line = text.substr(start, end - start);
    if (matches(line) && line != replacement) {
      if (!changed) {
        out.reserve(text.size() + replacement.size());
        changed = true;
      }
      out.append(text, copied, start - copied);
      out.append(replacement);
      copied = end;
    }
    start = end + 1;
  }
  if (!changed) {
    return content;
  }
  out.append(text, copied);
  return out;
}

}  // namespace

std::string toYamlScalar(std::string_view v) {
  return needsQuotes(v) ? quoteYaml(v) : std::string(v);
}

std::string buildSkillMD(const SkillContract& contract) {
  const std::string_view skillName = contract.Names.Skill;
  const std::string_view description = contract.Names.SkillDescription;
  const std::string_view toolName = contract.Names.Tool;
  const std::string_view toolDesc = contract.Names.ToolDescription;
  const std::string_view domain = contract.Names.Domain;
  const ArgMap& args = contract.Arguments;
  const StringList& fields = contract.ArtifactFields;
  const std::string_view mode = contract.Mode;
  const StringList& failures = contract.FailureModes;
  std::string out;
  auto line = [&out](std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) {
      out.append(part);
    }
    out.push_back('\n');
  };
  // One call per document line, so the template reads as the file does.
  // clang-format off
  line({"---"});
  line({"name: ", toYamlScalar(skillName)});
  line({"description: ", toYamlScalar(description)});
  line({"version: 0.1.0"});
  line({"author: tamrok-skill-converter"});
  line({"tags:"});
  line({"  - tamrok"});
  line({"  - browser_script"});
  line({"  - converter"});
  line({"---"});
  line({""});
  line({"# Use Cases"});
  line({"- 输入 JS 脚本并生成可被 tamrok 加载的技能包"});
  line({"- 适配 browser_script 执行模型，优先返回结构化结果"});
  line({"- 与运行时兼容，遵循 expected_domain 与 CSS 选择器约束"});
  line({""});
  line({"# Workflow"});
  line({"1. 解析脚本参数与返回结构"});
  line({"2. 生成 SKILL.toml 与 SKILL.md"});
  line({"3. 保持 JS 逻辑原样，落盘到 scripts/<tool>.js"});
  line({"4. 输出 references 与 assets 文档"});
  line({""});
  line({"# Runtime Contract"});
  line({"- expected_domain: `", orPlaceholder(domain, "未设置"), "`"});
  line({"- tool name: `", toolName, "`"});
  line({"- tool description: ", toolDesc});
  line({"- args:"});
  if (args.empty()) {
    line({"  - 无"});
  }
  // Room for a line per argument and the rest of the template, so that a
  // document of many megabytes is not copied as it grows.
  out.reserve(out.size() + args.textSize() + 8 * args.size() + 4096);
  for (const auto& [name, desc] : args) {
    line({"  - ", name, ": ", desc});
  }
  line({"- kind: browser_script"});
  line({"- command: scripts/", toolName, ".js"});
  line({""});
  line({"# Blocked-Page Rule"});
  line({"- 遇到登录、验证码、权限不足时必须 throw Error，不得返回空数组或空对象。"});
  line({"- 明确报错文案，例如：登录/验证码拦截/权限不足。"});
  line({""});
  line({"# Output Contract"});
  line({"- structured-first：返回对象或对象数组，避免 getText 二次采集。"});
  line({"- artifact_fields: ", renderList(fields)});
  line({"- quorvane_browser 优先；使用 CSS 选择器，禁止 XPath 与 jQuery :contains"});
  line({""});
  line({"# Partial/Fallback Rule"});
  for (const std::string& failure : failures) {
    line({"- ", failure});
  }
  line({""});
  line({"# References"});
  line({"- `references/implementation-notes.md`"});
  line({"- `assets/notes.md`"});
  line({""});
  line({"## 模式"});
  line({"- preferred_mode: ", mode});
  line({""});
  // clang-format on
  return out;
}

std::string rewriteMarkdownCommand(std::string mdContent,
                                   std::string_view commandPath) {
  std::string line(kCommandPrefix);
  line.append(commandPath);
  return replaceLines(std::move(mdContent), isCommandLine, line);
}

std::string rewriteMarkdownToolName(std::string mdContent,
                                    std::string_view toolName) {
  std::string line(kToolNamePrefix);
  line.append(toolName);
  line.push_back('`');
  return replaceLines(std::move(mdContent), isToolNameLine, line);
}

}  // namespace skill
