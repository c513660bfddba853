// The conversion the command-line options describe, shared by the single
// conversion and batch mode.
#pragma once

#include "cli/flags.h"
#include "core/error.h"
#include "generate/package_io.h"

namespace skill {

// The options as a conversion request: artifact fields split, the argument
// declaration read (an "@path" file included). Fails with
// "arg-spec 解析失败: <reason>". The texts are moved out of `opts`.
Result<GenerateRequest> requestFromOptions(CliOptions& opts);

}  // namespace skill
