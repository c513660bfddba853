// Builds SKILL.toml from the resolved names and arguments, and forces the
// tool's command path into any SKILL.toml text.
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"
#include "generate/arg_map.h"
#include "generate/skill_contract.h"

namespace skill {

// The tags of every built document: "tamrok", "browser_script", "converter".
const StringList& defaultVersionTags();

// `v` as a TOML basic string: backslash and double quote escaped, control
// characters escaped the TOML way (\n, \r, \t, \b, \f, \uXXXX).
std::string toTOMLString(std::string_view v);

// The list as a one-line array of quoted values; "[]" when empty.
std::string toTOMLArray(const StringList& arr);

// Appends an argument name as a TOML key: bare when it is made only of A-Z,
// a-z, 0-9, "_" and "-" (and not empty), else quoted like toTOMLString.
void appendTomlKey(std::string& out, std::string_view name);

// The whole built document, ending with a line feed. `mode` "full" (exact)
// adds the prompts array to the tool, ahead of its argument table.
std::string buildSkillToml(const SkillContract& contract);

// `tomlContent` with its first line that reads "command = ..." once trimmed
// replaced by `command = "<commandPath>"`; unchanged when there is none.
std::string rewriteTomlCommand(std::string tomlContent,
                               std::string_view commandPath);

}  // namespace skill
