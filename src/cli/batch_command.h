// skill-convertor -batch DIR: converts every script in a folder, each into
// its own package, with the other options applied to all.
#pragma once

#include "cli/command.h"
#include "cli/flags.h"

namespace skill {

// One JSON array of results (or {"script","error"} elements) in name order
// on Stdout; status 0 when every script converted, 1 when some failed, 2
// when the folder cannot be listed or the options are unusable.
CommandOutput runBatchCommand(CliOptions options);

}  // namespace skill
