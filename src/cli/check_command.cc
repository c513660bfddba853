// Reads a package folder from disk and prints the package check's findings.
#include "cli/check_command.h"

#include <cerrno>
#include <optional>

#include <sys/stat.h>

#include "core/absolute_path.h"
#include "core/file_look.h"
#include "core/fs.h"
#include "generate/package_check.h"

namespace skill {
namespace {

CommandOutput usageError(const std::string& dir, std::string_view reason) {
  CommandOutput out;
  // The message repeats `dir` as the caller typed it, not the absolute form.
  out.Stderr = "读取技能包目录失败: " + dir + ": " + std::string(reason) + "\n";
  out.Status = 2;
  return out;
}

}  // namespace

CommandOutput runCheckCommand(const std::string& dir) {
  // A path that absolutePath cannot turn into an absolute one is reported as "invalid path" with
  // status 2.
  const std::optional<std::string> abs = absolutePath(dir);
  if (!abs) {
    return usageError(dir, "invalid path");
  }
  // stat follows symbolic links, so a link that points to a folder passes the folder test.
  struct stat st {};
  if (stat(abs->c_str(), &st) != 0) {
    return usageError(dir, errnoText(errno));
  }
  if (!S_ISDIR(st.st_mode)) {
    return usageError(dir, "not a directory");
  }
  // The check reads each package file through this callback, relative to the absolute folder and
  // limited to kMaxSideFileBytes.
  const PackageCheck check =
      checkPackage([&abs](std::string_view relative, FileRead read) {
        return lookAtFile(*abs, relative, read, kMaxSideFileBytes);
      });
  CommandOutput out;
  // The JSON names the absolute folder, not the path as given.
  out.Stdout = writePackageCheckJson(*abs, check, JsonStyle::Indented);
  out.Stdout.push_back('\n');
  out.Status = check.ok() ? 0 : 1;
  return out;
}

}  // namespace skill
