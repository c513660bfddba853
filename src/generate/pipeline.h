// The conversion: from a script and the caller's optional names, arguments
// and AI settings to a skill package, written to disk when asked.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ai/ai_config.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "generate/arg_map.h"
#include "generate/skill_result.h"

namespace skill {

// The inputs of one conversion. Empty texts mean "not given".
struct GenerateRequest {
  std::string JsScriptPath;  // read only when JsScriptCode is empty
  std::string JsScriptCode;
  std::string SkillName;
  std::string SkillDomain;  // bare host or an address
  std::string SkillUseCase;
  std::string ToolName;
  std::string ToolDescription;
  ArgMap ArgSpec;             // given arguments, win over inferred ones
  std::string PreferredMode;  // exactly "full" adds prompts and checks
  StringList ArtifactFields;  // win over the model's and inferred ones
  bool Write = false;         // write the package under SkillRoot
  std::string SkillRoot;      // may be empty: the package dir is the slug
  bool UseAi = false;         // ask the model for a proposal
  std::optional<AiConfig> AiOverrides;  // per-call overrides
  // What the script and argument files may be: the service reads only
  // regular files, so a FIFO or device named in a request cannot hold it.
  FileAccess Files = FileAccess::Any;
};

// The script file at `path`, read as a conversion reads it (up to
// kMaxScriptFileBytes, of the kinds `files` allows). Fails with
// "读取 js_script_path 失败: " and the reading error.
Result<std::string> loadScriptFile(const std::string& path, FileAccess files);

// About how many bytes of memory converting `script` holds at its peak: a
// few times the script, plus the lines and names every argument read adds
// to the documents and the result. Linear in the script's size.
size_t estimateConversionBytes(std::string_view script);

// Converts one script. Fails only when there is no script, the script file
// cannot be read, the script is blank, or the package cannot be written
// ("创建目录失败: ..." / "写入 <file> 失败: ..."); the model's failures
// become the result's ai_fallback_reason instead.
Result<SkillResult> generateSkillPackage(GenerateRequest request);

}  // namespace skill
