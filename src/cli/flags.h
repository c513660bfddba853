// The command-line options of skill-convertor and their parser: one or two
// leading dashes, values joined by "=" or given as the next argument, and
// reading that stops at the first argument that is not an option.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skill {

// Every option's value; the initializers are the options' defaults and are
// what the usage listing shows.
struct CliOptions {
  std::string JsScriptPath;
  std::string JsScriptCode;
  std::string SkillName;
  std::string SkillDomain;
  std::string SkillUseCase;
  std::string ToolName;
  std::string ToolDescription;
  std::string ArgSpec;         // declared arguments as text, unparsed
  std::string ArtifactFields;  // comma-separated, unparsed
  std::string PreferredMode = "compact";
  bool Write = false;
  std::string SkillRoot = "skills";
  bool NoAi = false;
  bool Serve = false;
  std::string Host = "127.0.0.1";
  int64_t Port = 8787;
  std::string Check;  // a package folder to check instead of converting
  std::string Batch;  // a folder whose *.js scripts are all converted
  int64_t Jobs = 0;   // conversions at once in batch mode; 0: one per core
};

enum class ParseOutcome {
  Run,    // options read; go on with Options
  Help,   // usage asked for: print Stderr, exit status 0
  Error,  // bad command line: print Stderr, exit status 2
};

struct ParsedCommandLine {
  ParseOutcome Outcome = ParseOutcome::Run;
  CliOptions Options;
  std::string Stderr;  // text for standard error; empty for Run
};

// Reads the options from `args` (the arguments after the program name).
// Reading stops at the first argument that is not an option, or after "--";
// the rest is ignored. An option given twice keeps the last value. For Help,
// Stderr holds the usage listing; for Error, the one-line message, a line
// feed and the usage listing.
ParsedCommandLine parseCommandLine(const std::string& programName,
                                   const std::vector<std::string>& args);

// The usage listing: "Usage of <programName>:" and every option in name
// order with its value kind and its default when that is not empty, false
// or zero.
std::string usageText(const std::string& programName);

}  // namespace skill
