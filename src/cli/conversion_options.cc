// Turns the parsed options into a conversion request.
#include "cli/conversion_options.h"

#include <utility>

#include "generate/arg_spec.h"

namespace skill {

Result<GenerateRequest> requestFromOptions(CliOptions& opts) {
  GenerateRequest request;
  // The comma-separated field list is split first; splitting reads the option text without moving
  // it out.
  request.ArtifactFields = parseCommaValues(opts.ArtifactFields);
  // The argument declaration is parsed before any text is moved out of `opts`, so when it fails
  // every option text is still in place.
  Result<ArgMap> argSpec =
      parseArgSpec(opts.ArgSpec, argFileLoader(FileAccess::Any));
  if (!argSpec) {
    return wrapError("arg-spec 解析失败: ", argSpec.error());
  }
  request.ScriptPath = std::move(opts.JsScriptPath);
  request.ScriptCode = std::move(opts.JsScriptCode);
  request.SkillName = std::move(opts.SkillName);
  request.SkillDomain = std::move(opts.SkillDomain);
  request.SkillUseCase = std::move(opts.SkillUseCase);
  request.ToolName = std::move(opts.ToolName);
  request.ToolDescription = std::move(opts.ToolDescription);
  request.ArgSpec = std::move(argSpec).value();
  request.PreferredMode = std::move(opts.PreferredMode);
  request.Write = opts.Write;
  request.SkillRoot = std::move(opts.SkillRoot);
  // The model is asked unless -no-ai was set.
  request.UseAi = !opts.NoAi;
  return request;
}

}  // namespace skill
