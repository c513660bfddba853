// Builds SKILL.md and the two note documents, and forces the command path
// and tool name into any SKILL.md text.
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"
#include "generate/arg_map.h"

namespace skill {

// The whole SKILL.md document: front matter, use cases, workflow, runtime
// contract, rules, references and mode; ends with two line feeds.
std::string buildSkillMD(std::string_view skillName,
                         std::string_view description,
                         std::string_view toolName, std::string_view toolDesc,
                         std::string_view domain, const ArgMap& args,
                         const StringList& fields, std::string_view mode,
                         const StringList& failures);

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
