// Reads a package folder from disk and prints the package check's findings.
#include "cli/check_command.h"

namespace skill {

CommandOutput runCheckCommand(const std::string& dir) {
  CommandOutput out;
  out.Stderr = "-check " + dir + ": not built yet\n";
  out.Status = 2;
  return out;
}

}  // namespace skill
