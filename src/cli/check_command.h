// skill-convertor -check DIR: reads a package folder and reports whether the
// runtime could load it.
#pragma once

#include <string>

#include "cli/command.h"

namespace skill {

// The findings for the package in `dir` as JSON on Stdout; status 0 without
// an ERROR finding, 1 with one, 2 when `dir` is not a folder.
CommandOutput runCheckCommand(const std::string& dir);

}  // namespace skill
