// The SKILL.toml half of the package check, and what both halves share:
// the findings being collected and what SKILL.toml declares.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/text.h"
#include "generate/package_check.h"

namespace skill {

inline constexpr std::string_view kFindingPass = "PASS: ";
inline constexpr std::string_view kFindingWarn = "WARN: ";
inline constexpr std::string_view kFindingError = "ERROR: ";

// The findings in the order they are found, each with its prefix.
class FindingList {
 public:
  void pass(std::string_view text) { add(kFindingPass, text); }
  void warn(std::string_view text) { add(kFindingWarn, text); }
  void error(std::string_view text) { add(kFindingError, text); }
  StringList take() { return std::move(lines_); }

 private:
  void add(std::string_view prefix, std::string_view text) {
    std::string line(prefix);
    line.append(text);
    lines_.push_back(std::move(line));
  }
  StringList lines_;
};

// What SKILL.toml declares, as far as the later checks compare it; a field
// is empty when the declaration is missing or invalid (already reported).
struct DeclaredSkill {
  std::optional<std::string> SkillName;
  std::optional<std::string> SkillDescription;
  std::optional<std::string> ToolName;
  std::optional<std::string> Command;
  bool CommandInside = false;  // a relative path that stays in the package
};

// The texts joined, for finding sentences built from several parts.
inline std::string joinText(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    out.append(part);
  }
  return out;
}

// Reads SKILL.toml through `read` and adds the findings of its checks: it
// parses; [skill] has name, description and version strings; one [[tools]]
// entry of kind browser_script whose command names a non-empty regular
// file inside the package (only looked at, never read); argument values are
// strings; prompts belong to the tool.
DeclaredSkill checkSkillToml(const PackageReader& read, FindingList& f);

}  // namespace skill
