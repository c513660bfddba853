// The record a package's documents are built from: the resolved names and
// what the tool declares.
#pragma once

#include <string>

#include "core/text.h"
#include "generate/arg_map.h"

namespace skill {

// The names a conversion settles on, after the model's proposal.
struct SkillNames {
  std::string Skill;  // the slug: the package folder's name
  std::string SkillDescription;
  std::string Tool;
  std::string ToolDescription;
  std::string Domain;  // bare host; empty when none was given
};

// Everything the documents declare about the skill and its one tool.
struct SkillContract {
  SkillNames Names;
  std::string Mode;  // the preferred mode as given; exactly "full" matters
  ArgMap Arguments;  // inferred ones, then the given ones over them
  StringList ArtifactFields;
  StringList FailureModes;
};

}  // namespace skill
