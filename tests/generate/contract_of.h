// Builds the record the document builders read, in the order their tests
// name things: names first, then the mode and the lists.
#pragma once

#include <string>
#include <utility>

#include "generate/skill_contract.h"

namespace skill::testing {

inline SkillContract contractOf(SkillNames names, std::string mode = "",
                                ArgMap args = {}, StringList fields = {},
                                StringList failures = {}) {
  SkillContract c;
  c.Names = std::move(names);
  c.Mode = std::move(mode);
  c.Arguments = std::move(args);
  c.ArtifactFields = std::move(fields);
  c.FailureModes = std::move(failures);
  return c;
}

}  // namespace skill::testing
