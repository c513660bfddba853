// Chooses the page folder once at start-up: the working directory's web/
// first, then the copy installed next to the executable.
#include "server/web_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/fs.h"

namespace skill {
namespace {

constexpr const char* kWorkingWebDir = "web";

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The running executable's path with symbolic links resolved, so that a
// link in a PATH folder still finds the files installed with the real
// program; "" when the kernel does not tell it.
std::string selfExecutable() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) {
    return "";
  }
  buf.resize(static_cast<size_t>(n));
  return buf;
}

}  // namespace

std::string findWebRoot() { return findWebRoot(selfExecutable()); }

std::string findWebRoot(std::string_view exePath) {
  if (isDirectory(kWorkingWebDir)) {
    return kWorkingWebDir;
  }
  const size_t slash = exePath.rfind('/');
  if (slash != std::string_view::npos) {
    // joinPath cleans lexically: /usr/bin/../share/... is /usr/share/...
    const std::string installed =
        joinPath(exePath.substr(0, slash + 1), kInstalledWebDir);
    if (isDirectory(installed)) {
      return installed;
    }
  }
  return kWorkingWebDir;
}

}  // namespace skill
