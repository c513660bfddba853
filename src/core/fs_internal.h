// What the file-system files share: the "op path: reason" error, the
// directory test and the short-write loop.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace skill {

// "<op> <path>: <reason>" for the errno value `err`.
Error pathError(const char* op, const std::string& path, int err);

// True when `path` names a directory (following links).
bool isDirectory(const std::string& path);

// Writes all of `data` to `fd`, retrying short writes and interruptions;
// 0 or the errno value of the failure.
int writeAll(int fd, std::string_view data);

}  // namespace skill
