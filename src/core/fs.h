// File and path helpers: whole-file reads, atomic writes, directory
// creation, lexical path cleaning and the user's home directory.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace skill {

// Reads the whole file. Fails with "open <path>: <reason>" or
// "read <path>: <reason>" (reasons in lower case, e.g. "no such file or
// directory", "is a directory").
Result<std::string> readWholeFile(const std::string& path);

// Creates `path` and every missing ancestor with `mode` (minus the umask).
// An existing directory is fine; fails with "mkdir <path>: <reason>" naming
// the element that could not be made.
Status makeDirAll(const std::string& path, unsigned mode);

// Replaces the file at `path` with `data` atomically: a temporary file in the
// same directory is written and renamed over the target, so readers never
// see a partial file and a failure leaves the old file intact. The file gets
// `mode` minus the umask. Fails with "open <path>: <reason>" or
// "write <path>: <reason>".
Status writeFileAtomic(const std::string& path, std::string_view data,
                       unsigned mode);

// The final element of `path`, "/" and "\\" both separators, a leading drive
// ("C:") dropped; "." for an empty path and "\\" for separators only.
std::string lastPathElement(std::string_view path);

// Lexical cleaning: repeated "/" collapsed, "." dropped, ".." resolved
// against the preceding element; "." for a path that cleans to nothing.
std::string cleanPath(std::string_view path);

// Joins the non-empty elements with "/" and cleans the result; "" when both
// are empty.
std::string joinPath(std::string_view a, std::string_view b);

// The user's home directory from HOME, else the password database; "" when
// neither knows it.
std::string homeDir();

// The text of an errno value in lower case ("permission denied").
std::string errnoText(int err);

}  // namespace skill
