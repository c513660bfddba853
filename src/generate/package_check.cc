// The package check: SKILL.toml's checks (package_check_toml.cc), then
// SKILL.md's front matter and contract lines, then the package's five
// files.
#include "generate/package_check.h"

#include <optional>

#include "core/path.h"
#include "generate/front_matter.h"
#include "generate/package_check_toml.h"

namespace skill {
namespace {

constexpr std::string_view kMd = "SKILL.md";
constexpr std::string_view kNotes[] = {"references/implementation-notes.md",
                                       "assets/notes.md"};

// The contract lines of a built SKILL.md (see skill_md.cc), which the
// conversion rewrites to the tool's name and command.
constexpr std::string_view kMdToolPrefix = "- tool name: `";
constexpr std::string_view kMdCommandPrefix = "- command: ";

void compareField(std::string_view key, const FrontMatterField& md,
                  const std::optional<std::string>& toml, FindingList& f) {
  if (!toml) {
    return;
  }
  switch (md.Is) {
    case FrontMatterField::State::Missing:
      f.warn(joinText({"SKILL.md 的 front matter 缺少 ", key}));
      return;
    case FrontMatterField::State::NotText:
      f.warn(joinText({"SKILL.md 的 front matter 中 ", key, " 不是字符串"}));
      return;
    case FrontMatterField::State::Text:
      break;
  }
  if (md.Text == *toml) {
    f.pass(joinText({"SKILL.md 的 ", key, " 与 SKILL.toml 一致"}));
  } else {
    f.warn(joinText({"SKILL.md 的 ", key, " 为 ", md.Text,
                     "，与 SKILL.toml 的 ", *toml, " 不一致"}));
  }
}

// The values of every SKILL.md line that starts with `prefix` (and, when
// `suffix` is not empty, ends with it), in order.
StringList contractValues(std::string_view text, std::string_view prefix,
                          std::string_view suffix) {
  StringList values;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.size() > prefix.size() + suffix.size() &&
        startsWith(line, prefix) && endsWith(line, suffix)) {
      line.remove_prefix(prefix.size());
      line.remove_suffix(suffix.size());
      values.emplace_back(suffix.empty() ? trimSpaceTab(line) : line);
    }
    start = end + 1;
  }
  return values;
}

// SKILL.md restates the tool's name and command for the model; the runtime
// reads SKILL.toml, so a difference misleads without breaking the load.
// `what` carries the spaces that set a Latin word apart from the Chinese
// around it.
void compareContractLine(std::string_view what, std::string_view lineForm,
                         const StringList& values,
                         const std::optional<std::string>& toml,
                         FindingList& f) {
  if (!toml) {
    return;
  }
  if (values.empty()) {
    // No space before a full-width bracket.
    std::string_view name = what;
    while (!name.empty() && name.back() == ' ') {
      name.remove_suffix(1);
    }
    f.warn(joinText({"SKILL.md 没有写明", name, "（", lineForm, "）"}));
    return;
  }
  for (const std::string& value : values) {
    if (value != *toml) {
      f.warn(joinText({"SKILL.md 中的", what, "为 ", value,
                       "，与 SKILL.toml 的 ", *toml, " 不一致"}));
      return;
    }
  }
  f.pass(joinText({"SKILL.md 中的", what, "与 SKILL.toml 一致"}));
}

void checkSkillMd(const PackageReader& read, const DeclaredSkill& d,
                  FindingList& f) {
  const FileLook look = read(kMd, FileRead::Text);
  if (look.Kind == FileKind::Missing) {
    f.error("缺少 SKILL.md");
    return;
  }
  if (!look.Text) {
    f.error(joinText({"读取 SKILL.md 失败: ", look.Error}));
    return;
  }
  const Result<FrontMatter> front = parseFrontMatter(*look.Text);
  if (!front) {
    f.error(front.error().Message);
  } else {
    f.pass("SKILL.md 的 front matter 可解析为 YAML");
    compareField("name", front->Name, d.SkillName, f);
    compareField("description", front->Description, d.SkillDescription, f);
  }
  compareContractLine("工具名", "- tool name: `...`",
                      contractValues(*look.Text, kMdToolPrefix, "`"),
                      d.ToolName, f);
  const std::optional<std::string> command =
      d.CommandInside ? d.Command : std::nullopt;
  compareContractLine(" command ", "- command: ...",
                      contractValues(*look.Text, kMdCommandPrefix, ""), command,
                      f);
}

// A package is its five files: the command must be the script among them,
// and the two notes should be there.
void checkFiveFiles(const PackageReader& read, const DeclaredSkill& d,
                    FindingList& f) {
  if (d.CommandInside && d.ToolName) {
    const std::string expected = joinText({"scripts/", *d.ToolName, ".js"});
    if (cleanPath(*d.Command) == expected) {
      f.pass(joinText(
          {"command 即 ", expected, "，技能包不需要五个文件之外的文件"}));
    } else {
      f.warn(joinText({"command 指向 ", *d.Command, "，不是 ", expected,
                       "，技能包需要五个文件之外的文件"}));
    }
  }
  for (std::string_view note : kNotes) {
    const FileLook look = read(note, FileRead::Stat);
    switch (look.Kind) {
      case FileKind::Regular:
        f.pass(joinText({note, " 存在"}));
        break;
      case FileKind::Missing:
        f.warn(joinText({"缺少 ", note}));
        break;
      case FileKind::Outside:
        f.warn(joinText({note, " 经符号链接指向技能包之外"}));
        break;
      case FileKind::Other:
        f.warn(joinText({note, " 不是普通文件（", look.Error, "）"}));
        break;
    }
  }
}

}  // namespace

bool PackageCheck::ok() const {
  for (const std::string& line : Findings) {
    if (startsWith(line, kFindingError)) {
      return false;
    }
  }
  return true;
}

PackageCheck checkPackage(const PackageReader& read) {
  FindingList f;
  const DeclaredSkill d = checkSkillToml(read, f);
  checkSkillMd(read, d, f);
  checkFiveFiles(read, d, f);
  return PackageCheck{f.take()};
}

std::string writePackageCheckJson(std::string_view packageDir,
                                  const PackageCheck& check, JsonStyle style) {
  JsonWriter w(style);
  w.beginObject();
  w.key("package_dir");
  w.string(packageDir);
  w.key("ok");
  w.boolean(check.ok());
  w.key("findings");
  w.stringList(check.Findings);
  w.endObject();
  return w.take();
}

}  // namespace skill
