// Runs the program for one command line: a conversion printed as JSON, the
// usage listing, or the web service.
#pragma once

#include <string>
#include <vector>

namespace skill {

struct CommandOutput {
  std::string Stdout;
  std::string Stderr;
  // 0 on success or help, 2 on any failure, 1 for a service that could
  // not listen
  int Status = 0;
};

// Parses `args` (without the program name) and performs what they ask.
// In service mode it returns only when the service has stopped.
CommandOutput runCommand(const std::string& programName,
                         const std::vector<std::string>& args);

}  // namespace skill
