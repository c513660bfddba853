// The SKILL.toml checks, reading the declaration with toml++.
#include "generate/package_check_toml.h"

#include "core/path.h"
#include "generate/toml_check.h"
#include "generate/toml_library.h"

namespace skill {
namespace {

constexpr std::string_view kToml = "SKILL.toml";

std::optional<toml::table> loadToml(const PackageReader& read, FindingList& f) {
  const FileLook look = read(kToml, FileRead::Text);
  if (look.Kind == FileKind::Missing) {
    f.error("缺少 SKILL.toml");
    return std::nullopt;
  }
  if (!look.Text) {
    f.error(joinText({"读取 SKILL.toml 失败: ", look.Error}));
    return std::nullopt;
  }
  // Parsed in its safe form; every text taken from it is turned back.
  toml::parse_result parsed = toml::parse(tomlSafeText(*look.Text));
  if (!parsed) {
    const toml::parse_error& e = parsed.error();
    f.error(joinText({"SKILL.toml 不是合法的 TOML（第 ",
                      std::to_string(e.source().begin.line),
                      " 行）: ", tomlRestoredText(e.description())}));
    return std::nullopt;
  }
  f.pass("SKILL.toml 可解析为 TOML");
  return std::move(parsed).table();
}

// A string member of `table`; reports it as missing or not a string under
// the name `where` (e.g. "[skill]").
std::optional<std::string> requireString(const toml::table& table,
                                         std::string_view key,
                                         std::string_view where,
                                         FindingList& f) {
  const toml::node* node = table.get(key);
  if (node == nullptr) {
    f.error(joinText({where, " 缺少 ", key}));
    return std::nullopt;
  }
  if (!node->is_string()) {
    f.error(joinText({where, " 的 ", key, " 不是字符串"}));
    return std::nullopt;
  }
  return tomlRestoredText(node->as_string()->get());
}

void checkSkillTable(const toml::table& doc, DeclaredSkill& d, FindingList& f) {
  const toml::table* skill = doc.get_as<toml::table>("skill");
  if (skill == nullptr) {
    f.error("SKILL.toml 缺少 [skill] 表");
    return;
  }
  d.SkillName = requireString(*skill, "name", "[skill]", f);
  d.SkillDescription = requireString(*skill, "description", "[skill]", f);
  const bool version =
      requireString(*skill, "version", "[skill]", f).has_value();
  if (d.SkillName && d.SkillDescription && version) {
    f.pass("[skill] 的 name、description、version 均为字符串");
  }
}

// Why `command` is not a relative path that stays inside the package, or
// "" when it is one.
std::string commandPathProblem(std::string_view command) {
  if (command.empty()) {
    return "[[tools]] 的 command 为空";
  }
  for (char c : command) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || u < 0x20 || u == 0x7F) {
      return joinText({"command 不能包含反斜杠或控制字符：", command});
    }
  }
  const bool drive = command.size() >= 2 && command[1] == ':' &&
                     ((command[0] >= 'A' && command[0] <= 'Z') ||
                      (command[0] >= 'a' && command[0] <= 'z'));
  if (command.front() == '/' || drive) {
    return joinText({"command 必须是技能包内的相对路径：", command});
  }
  size_t start = 0;
  while (start <= command.size()) {
    size_t slash = command.find('/', start);
    if (slash == std::string_view::npos) {
      slash = command.size();
    }
    if (command.substr(start, slash - start) == "..") {
      return joinText({"command 不能用 .. 跳出技能包：", command});
    }
    start = slash + 1;
  }
  return "";
}

void checkCommand(const toml::table& tool, const PackageReader& read,
                  DeclaredSkill& d, FindingList& f) {
  d.Command = requireString(tool, "command", "[[tools]]", f);
  if (!d.Command) {
    return;
  }
  const std::string& command = *d.Command;
  if (std::string problem = commandPathProblem(command); !problem.empty()) {
    f.error(problem);
    return;
  }
  d.CommandInside = true;
  // The script is never read: its kind and size are all the check needs.
  const FileLook look = read(cleanPath(command), FileRead::Stat);
  switch (look.Kind) {
    case FileKind::Missing:
      f.error(joinText({"command 指向的文件不存在：", command}));
      return;
    case FileKind::Outside:
      f.error(joinText({"command 经符号链接指向技能包之外：", command}));
      return;
    case FileKind::Other:
      f.error(joinText(
          {"command 指向的不是普通文件：", command, "（", look.Error, "）"}));
      return;
    case FileKind::Regular:
      break;
  }
  if (look.Size == 0) {
    f.error(joinText({"command 指向的脚本是空文件：", command}));
    return;
  }
  f.pass(joinText({"command 指向技能包内的脚本 ", command}));
}

// A prompts array under [tools.args] is the one misplacement the loader
// cannot read past (an argument value must be a string), so it is reported
// here rather than as an argument.
bool isMisplacedPrompts(std::string_view key, const toml::node& value) {
  return key == "prompts" && value.is_array();
}

void checkArgs(const toml::table& tool, FindingList& f) {
  const toml::node* args = tool.get("args");
  if (args == nullptr) {
    return;
  }
  const toml::table* table = args->as_table();
  if (table == nullptr) {
    f.error("[tools.args] 不是表");
    return;
  }
  bool allText = true;
  for (const auto& [key, value] : *table) {
    if (!value.is_string() && !isMisplacedPrompts(key.str(), value)) {
      f.error(joinText(
          {"[tools.args] 的 ", tomlRestoredText(key.str()), " 不是字符串"}));
      allText = false;
    }
  }
  if (allText) {
    f.pass("[tools.args] 的参数说明均为字符串");
  }
}

bool isStringArray(const toml::node& node) {
  const toml::array* arr = node.as_array();
  if (arr == nullptr) {
    return false;
  }
  for (const toml::node& item : *arr) {
    if (!item.is_string()) {
      return false;
    }
  }
  return true;
}

// The tool's own prompts, then prompts written where the tool does not see
// them. Under [tools.args] they break the argument table: an ERROR. At the
// top level or in [skill] the package still loads but the runtime never
// hands them to the tool, so the instructions are silently lost: a WARN.
void checkPrompts(const toml::table& doc, const toml::table* tool,
                  FindingList& f) {
  if (tool != nullptr) {
    if (const toml::node* prompts = tool->get("prompts")) {
      if (isStringArray(*prompts)) {
        f.pass("prompts 属于工具，均为字符串");
      } else {
        f.error("[[tools]] 的 prompts 不是字符串数组");
      }
    }
    const toml::table* args = tool->get_as<toml::table>("args");
    const toml::node* inArgs = args ? args->get("prompts") : nullptr;
    if (inArgs != nullptr && isMisplacedPrompts("prompts", *inArgs)) {
      f.error(
          "prompts 位于 [tools.args] 下，会被当作参数读取，应写在 "
          "[tools.args] 之前");
    }
  }
  if (doc.get("prompts") != nullptr) {
    f.warn("顶层的 prompts 不属于工具，运行时不会使用");
  }
  const toml::table* skill = doc.get_as<toml::table>("skill");
  if (skill != nullptr && skill->get("prompts") != nullptr) {
    f.warn("[skill] 中的 prompts 不属于工具，运行时不会使用");
  }
}

void checkTools(const toml::table& doc, const PackageReader& read,
                DeclaredSkill& d, FindingList& f) {
  const toml::node* tools = doc.get("tools");
  const toml::array* arr = tools ? tools->as_array() : nullptr;
  const toml::table* tool = nullptr;
  if (tools == nullptr || (arr != nullptr && arr->empty())) {
    f.error("SKILL.toml 没有 [[tools]] 条目");
  } else if (arr == nullptr || !arr->is_array_of_tables()) {
    f.error("SKILL.toml 的 tools 不是 [[tools]] 表数组");
  } else if (arr->size() > 1) {
    f.error(joinText({"SKILL.toml 有 ", std::to_string(arr->size()),
                      " 个 [[tools]] 条目，只能有一个"}));
  } else {
    f.pass("SKILL.toml 只有一个 [[tools]] 条目");
    tool = (*arr)[0].as_table();
  }
  if (tool != nullptr) {
    d.ToolName = requireString(*tool, "name", "[[tools]]", f);
    const toml::node* kind = tool->get("kind");
    if (kind == nullptr) {
      f.error("[[tools]] 缺少 kind");
    } else if (kind->value<std::string>() != "browser_script") {
      f.error(kind->is_string()
                  ? joinText({"[[tools]] 的 kind 不是 browser_script：",
                              tomlRestoredText(kind->as_string()->get())})
                  : "[[tools]] 的 kind 不是 browser_script");
    } else {
      f.pass("kind 为 browser_script");
    }
    checkCommand(*tool, read, d, f);
    checkArgs(*tool, f);
  }
  checkPrompts(doc, tool, f);
}

}  // namespace

DeclaredSkill checkSkillToml(const PackageReader& read, FindingList& f) {
  DeclaredSkill d;
  if (const std::optional<toml::table> doc = loadToml(read, f)) {
    checkSkillTable(*doc, d, f);
    checkTools(*doc, read, d, f);
  }
  return d;
}

}  // namespace skill
