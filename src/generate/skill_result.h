// The outcome of one conversion and its JSON form.
#pragma once

#include <map>
#include <string>

#include "core/json.h"
#include "core/text.h"

namespace skill {

struct SkillResult {
  SkillResult() = default;
  SkillResult(const SkillResult&) = default;
  SkillResult(SkillResult&&) = default;
  SkillResult& operator=(const SkillResult&) = default;
  SkillResult& operator=(SkillResult&&) = default;
  // Releases Metadata through releaseJson: it lists every argument name,
  // and the result is often destroyed while its JSON text is still held.
  ~SkillResult();

  std::string SkillName;  // the slug
  std::string TargetDir;  // skill root joined with the slug, "/" separators
  std::map<std::string, std::string> Files;  // relative path -> file text
  JsonValue Metadata;                        // {"skill_contract": {...}}
  StringList Validation;
  StringList RiskCheck;
  bool AIAttempted = false;
  bool AIUsed = false;
  std::string AIFallbackReason;  // omitted from JSON when empty
  std::string BlockingReason;    // omitted from JSON when empty
};

// Writes the fields in their record order under their snake_case keys;
// lists are always arrays, the two reasons are left out when empty.
std::string writeSkillResultJson(const SkillResult& result, JsonStyle style);

// Streams the record into an open writer (for callers that embed it).
void writeSkillResult(JsonWriter& w, const SkillResult& result);

}  // namespace skill
