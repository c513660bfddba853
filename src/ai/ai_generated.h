// The fields a model proposes for a package, read leniently from its reply.
#pragma once

#include <string>

#include "core/text.h"

namespace skill {

// An empty text or list means the model supplied nothing for that field.
struct AIGenerated {
  std::string ToolName;
  std::string ToolDescription;
  std::string SkillDescription;
  StringList ArtifactFields;
  StringList FailureModes;
  std::string SkillToml;
  std::string SkillMd;
  std::string ImplementationNote;  // "implementation_notes"
  std::string AssetNote;           // "asset_notes"
  StringList RiskCheck;
};

}  // namespace skill
