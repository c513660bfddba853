// The conversion: from a script's text and the caller's optional names,
// arguments and AI settings to the five files of a skill package, its
// contract, validation and risks. It reads no file, no clock and no
// environment; the one step outside it, asking the model, is a function the
// caller hands in.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "ai/ai_config.h"
#include "ai/chat_exchange.h"
#include "core/error.h"
#include "core/json.h"
#include "core/text.h"
#include "generate/arg_map.h"
#include "generate/skill_result.h"

namespace skill {

// The texts of one conversion. Empty texts mean "not given".
struct ConversionInput {
  std::string ScriptCode;  // the script, already loaded
  std::string ScriptPath;  // where it was loaded from; names the skill
                           // when no skill name is given
  std::string SkillName;
  std::string SkillDomain;  // bare host or an address
  std::string SkillUseCase;
  std::string ToolName;
  std::string ToolDescription;
  ArgMap ArgSpec;             // given arguments, win over inferred ones
  std::string PreferredMode;  // exactly "full" adds prompts and checks
  StringList ArtifactFields;  // win over the model's and inferred ones
  std::string SkillRoot;      // names target_dir only; may be empty
  bool UseAi = false;         // ask the model for a proposal
  AiConfig Ai;                // the resolved settings, whether used or not
};

// Asks the model for a proposal: `callAI` in the program, a stand-in in
// tests. Never fails; a failure is the result's fallback reason.
using ModelCall =
    std::function<AiCallResult(const JsonValue& context, const AiConfig& ai)>;

// The package name a conversion gives: the slug of the last path element of
// `skillName`, or of the script file's name when no skill name is given.
std::string resolveSkillName(std::string_view skillName,
                             std::string_view scriptPath);

// About how many bytes of memory converting `script` holds at its peak: a
// few times the script, plus the lines and names every argument read adds
// to the documents and the result. Linear in the script's size.
size_t estimateConversionBytes(std::string_view script);

// Converts one script. Fails only for a blank script ("脚本内容为空"),
// before the model is asked.
Result<SkillResult> generateSkillPackage(ConversionInput input,
                                         const ModelCall& askModel);

}  // namespace skill
