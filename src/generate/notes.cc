// Builds references/implementation-notes.md and assets/notes.md from fixed
// templates.
#include "generate/notes.h"

namespace skill {
namespace {

// Appends the items with ", " between them and none before the first or after the last, so {"a",
// "b"} adds "a, b" and an empty list adds nothing.
void appendJoined(std::string& out, const StringList& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      out += ", ";
    }
    out += items[i];
  }
}

}  // namespace

std::string buildReferenceNotes(const SkillContract& contract) {
  const std::string_view skillName = contract.Names.Skill;
  const std::string_view toolName = contract.Names.Tool;
  const ArgMap& args = contract.Arguments;
  const StringList& fields = contract.ArtifactFields;
  // The names are joined straight into a text sized for them: a script may
  // read millions of them.
  size_t namesSize = 0;
  for (const auto& entry : args) {
    // Each argument name is counted with its two-character ", " separator, so the names "x" and
    // "yz" reserve 3 + 4 = 7 bytes.
    namesSize += entry.first.size() + 2;
  }
  std::string out;
  // The 512 bytes cover the fixed template text. The artifact fields are not counted, so a long
  // field list can still grow the string past this reservation.
  out.reserve(512 + skillName.size() + toolName.size() + namesSize);
  out += "## Implementation Notes\n\n- skill_name: ";
  out.append(skillName);
  out += "\n- tool: ";
  out.append(toolName);
  out += "\n- args: ";
  // The first name gets no separator before it. The names come out in the ArgMap's iteration
  // order, so the keys x and y give "x, y".
  bool first = true;
  for (const auto& entry : args) {
    if (!first) {
      out += ", ";
    }
    first = false;
    out += entry.first;
  }
  out += "\n- artifact_fields: ";
  appendJoined(out, fields);
  out +=
      "\n- generator: main\n"
      "- 说明: 保持脚本业务逻辑不变，仅包装与文档产出。\n";
  return out;
}

std::string buildAssetNotes(const SkillContract& contract) {
  const std::string_view skillName = contract.Names.Skill;
  const std::string_view domain = contract.Names.Domain;
  const std::string_view mode = contract.Mode;
  std::string out = "## Asset Notes\n\n- skill_name: ";
  out.append(skillName);
  out += "\n- expected_domain: ";
  // A blank domain becomes the placeholder "未设置". The mode on the next line is appended as given,
  // even when it is empty.
  out += orPlaceholder(domain, "未设置");
  out += "\n- mode: ";
  out.append(mode);
  out += "\n- 资源仅使用本地相对文档，不包含远程 markdown 链接。\n";
  return out;
}

}  // namespace skill
