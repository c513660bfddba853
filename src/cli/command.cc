// Turns the parsed options into one conversion, the usage listing or the
// web service, and the outcome into output and an exit status.
#include "cli/command.h"

#include "cli/batch_command.h"
#include "cli/check_command.h"
#include "cli/flags.h"
#include "core/json.h"
#include "generate/arg_spec.h"
#include "generate/package_io.h"
#include "server/server.h"

namespace skill {

CommandOutput runCommand(const std::string& programName,
                         const std::vector<std::string>& args) {
  ParsedCommandLine parsed = parseCommandLine(programName, args);
  CommandOutput out;
  if (parsed.Outcome == ParseOutcome::Help) {
    out.Stderr = std::move(parsed.Stderr);
    return out;
  }
  if (parsed.Outcome == ParseOutcome::Error) {
    out.Stderr = std::move(parsed.Stderr);
    out.Status = 2;
    return out;
  }
  CliOptions& opts = parsed.Options;

  if (opts.Serve) {
    // No conversion option is read in this mode. A service that never
    // listened has failed, and says so in its status.
    if (runServer(opts.Host, opts.Port, opts.SkillRoot) ==
        ServeOutcome::ListenFailed) {
      out.Status = 1;
    }
    return out;
  }

  if (!opts.Check.empty() && !opts.Batch.empty()) {
    out.Stderr = "-check 与 -batch 不能同时使用\n";
    out.Status = 2;
    return out;
  }
  if (!opts.Check.empty()) {
    return runCheckCommand(opts.Check);
  }
  if (!opts.Batch.empty()) {
    if (!opts.JsScriptPath.empty() || !opts.JsScriptCode.empty()) {
      out.Stderr =
          "-batch 不能与 -js-script-path 或 -js-script-code 同时使用\n";
      out.Status = 2;
      return out;
    }
    return runBatchCommand(std::move(opts));
  }

  GenerateRequest request;
  request.ArtifactFields = parseCommaValues(opts.ArtifactFields);
  Result<ArgMap> argSpec =
      parseArgSpec(opts.ArgSpec, argFileLoader(FileAccess::Any));
  if (!argSpec) {
    out.Stderr = "arg-spec 解析失败: " + argSpec.error().Message + "\n";
    out.Status = 2;
    return out;
  }
  request.JsScriptPath = std::move(opts.JsScriptPath);
  request.JsScriptCode = std::move(opts.JsScriptCode);
  request.SkillName = std::move(opts.SkillName);
  request.SkillDomain = std::move(opts.SkillDomain);
  request.SkillUseCase = std::move(opts.SkillUseCase);
  request.ToolName = std::move(opts.ToolName);
  request.ToolDescription = std::move(opts.ToolDescription);
  request.ArgSpec = std::move(argSpec).value();
  request.PreferredMode = std::move(opts.PreferredMode);
  request.Write = opts.Write;
  request.SkillRoot = std::move(opts.SkillRoot);
  request.UseAi = !opts.NoAi;

  Result<SkillResult> result = runConversion(std::move(request));
  if (!result) {
    out.Stderr = result.error().Message + "\n";
    out.Status = 2;
    return out;
  }
  out.Stdout = writeSkillResultJson(*result, JsonStyle::Indented);
  out.Stdout.push_back('\n');
  return out;
}

}  // namespace skill
