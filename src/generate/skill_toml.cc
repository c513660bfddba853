// Builds SKILL.toml from a fixed line template and forces the tool's command
// path into any SKILL.toml text.
#include "generate/skill_toml.h"

#include "generate/quoted_text.h"

namespace skill {
namespace {

constexpr std::string_view kPromptSafeResult =
    "只输出可被 Tamrok 安全执行的结构化结果";
constexpr std::string_view kPromptNoNetwork =
    "禁止网络请求与系统命令，仅保留 browser_script 提取逻辑";

// Control characters a TOML basic string may not hold as they are.
bool isTomlControl(char32_t cp) { return cp < 0x20 || cp == 0x7F; }

bool isBareKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '-';
}

void appendLine(std::string& out, std::string_view a, std::string_view b = "") {
  out.append(a);
  out.append(b);
  out.push_back('\n');
}

}  // namespace

const StringList& defaultVersionTags() {
  static const StringList tags = {"tamrok", "browser_script", "converter"};
  return tags;
}

std::string toTOMLString(std::string_view v) {
  return quoteEscaped(v, isTomlControl);
}

std::string toTOMLArray(const StringList& arr) {
  std::string out = "[";
  for (size_t i = 0; i < arr.size(); ++i) {
    if (i > 0) {
      out += ", ";
    }
    out += toTOMLString(arr[i]);
  }
  out.push_back(']');
  return out;
}

void appendTomlKey(std::string& out, std::string_view name) {
  bool bare = !name.empty();
  for (char c : name) {
    if (!isBareKeyChar(c)) {
      bare = false;
      break;
    }
  }
  if (bare) {
    out.append(name);
  } else {
    appendQuoteEscaped(out, name, isTomlControl);
  }
}

std::string buildSkillToml(const SkillContract& contract) {
  const std::string_view skillName = contract.Names.Skill;
  const std::string_view description = contract.Names.SkillDescription;
  const std::string_view toolName = contract.Names.Tool;
  const std::string_view toolDesc = contract.Names.ToolDescription;
  const std::string_view mode = contract.Mode;
  const ArgMap& args = contract.Arguments;
  std::string out;
  appendLine(out, "[skill]");
  appendLine(out, "name = ", toTOMLString(skillName));
  appendLine(out, "description = ", toTOMLString(description));
  appendLine(out, "version = ", toTOMLString("0.1.0"));
  appendLine(out, "author = \"tamrok-skill-converter\"");
  appendLine(out, "tags = ", toTOMLArray(defaultVersionTags()));
  appendLine(out, "");
  appendLine(out, "[[tools]]");
  appendLine(out, "name = ", toTOMLString(toolName));
  appendLine(out, "description = ", toTOMLString(toolDesc));
  appendLine(out, "kind = \"browser_script\"");
  std::string command = "scripts/";
  command.append(toolName);
  command += ".js";
  appendLine(out, "command = ", toTOMLString(command));
  // The prompts belong to the tool, so they must come before the
  // [tools.args] header, which opens a table of its own.
  if (mode == "full") {
    appendLine(out, "");
    appendLine(out, "prompts = [");
    appendLine(out, toTOMLString(kPromptSafeResult));
    appendLine(out, ",");
    appendLine(out, toTOMLString(kPromptNoNetwork));
    appendLine(out, "]");
  }
  if (!args.empty()) {
    // Room for a line per argument with a few escapes each, so that a
    // table of many megabytes is not copied as it grows.
    out.reserve(out.size() + args.textSize() + 8 * args.size() + 32);
    appendLine(out, "");
    appendLine(out, "[tools.args]");
    for (const auto& [name, desc] : args) {
      appendTomlKey(out, name);
      out += " = ";
      appendQuoteEscaped(out, desc, isTomlControl);
      out.push_back('\n');
    }
  }
  return out;
}

std::string rewriteTomlCommand(std::string tomlContent,
                               std::string_view commandPath) {
  std::string line = "command = \"";
  line.append(commandPath);
  line.push_back('"');
  const std::string_view text = tomlContent;
  size_t start = 0;
  while (true) {
    const size_t feed = text.find('\n', start);
    const size_t end = feed == std::string_view::npos ? text.size() : feed;
    const std::string_view current = text.substr(start, end - start);
    if (startsWith(trimView(current), "command = ")) {
      // A built document already holds the line; replacing it would move
      // every argument after it for nothing.
      if (current != line) {
        tomlContent.replace(start, end - start, line);
      }
      return tomlContent;
    }
    if (feed == std::string_view::npos) {
      return tomlContent;
    }
    start = feed + 1;
  }
}

}  // namespace skill
