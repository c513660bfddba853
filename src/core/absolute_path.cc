// Absolute paths against the working directory.
#include "core/absolute_path.h"

#include <cerrno>

#include <unistd.h>

#include "core/fs.h"
#include "core/text.h"

namespace skill {

std::optional<std::string> absolutePath(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  if (startsWith(path, "/")) {
    return cleanPath(path);
  }
  std::string cwd(4096, '\0');
  // getcwd fails with ERANGE when the buffer is too short, so the buffer doubles (4096, 8192, ...)
  // until the path fits; any other error gives nullopt.
  while (getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) {
      return std::nullopt;
    }
    cwd.resize(cwd.size() * 2);
  }
  // Cut at the terminating NUL.
  cwd.resize(cwd.find('\0'));
  return cleanPath(cwd + "/" + path);
}

}  // namespace skill
