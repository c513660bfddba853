// Turns a path given by a user into the absolute, lexically cleaned path
// that the command line and the service report and act on.
#pragma once

#include <optional>
#include <string>

namespace skill {

// `path` made absolute against the working directory and cleaned lexically
// ("." dropped, ".." resolved against the preceding element, repeated "/"
// collapsed); symbolic links are not resolved. nullopt when the working
// directory cannot be determined or the path holds a NUL byte, which no
// file name can.
std::optional<std::string> absolutePath(const std::string& path);

}  // namespace skill
