// Turns the parsed options into one conversion, the usage listing or the
// web service, and the outcome into output and an exit status.
#include "cli/command.h"

#include "cli/batch_command.h"
#include "cli/check_command.h"
#include "cli/conversion_options.h"
#include "cli/flags.h"
#include "core/json.h"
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
    return runBatchCommand(std::move(opts));
  }

  Result<GenerateRequest> request = requestFromOptions(opts);
  if (!request) {
    out.Stderr = request.error().Message + "\n";
    out.Status = 2;
    return out;
  }
  Result<SkillResult> result = runConversion(std::move(request).value());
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
