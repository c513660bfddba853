// Builds SKILL.md and the two note documents, and forces the command path
// and tool name into any SKILL.md text.
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"
#include "generate/arg_map.h"
#include "generate/skill_contract.h"

namespace skill {

// The whole SKILL.md document: front matter, use cases, workflow, runtime
// contract, rules, references and mode; ends with two line feeds.
std::string buildSkillMD(const SkillContract& contract);

// A front-matter value: unchanged when YAML reads it back as the same plain
// string, else a JSON-style double-quoted string.
std::string toYamlScalar(std::string_view v);

// Every line starting with "- command: " replaced by
// "- command: <commandPath>".
std::string rewriteMarkdownCommand(std::string mdContent,
                                   std::string_view commandPath);

// Every line "- tool name: `...`" replaced by "- tool name: `<toolName>`".
std::string rewriteMarkdownToolName(std::string mdContent,
                                    std::string_view toolName);

}  // namespace skill
