// Examines and reads one file below a folder without leaving the folder.
#include "core/file_look.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"

namespace skill {
namespace {

// The canonical form of `path`, every link resolved; nullopt with errno
// set by realpath when it cannot be found.
std::optional<std::string> resolvedPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    return std::nullopt;
  }
  std::string out(real);
  std::free(real);
  return out;
}

bool isInside(const std::string& path, const std::string& root) {
  if (root == "/") {
    return true;
  }
  return path == root || (startsWith(path, root) && path.size() > root.size() &&
                          path[root.size()] == '/');
}

// The reason of a readWholeFile error, which reads
// "open <path>: <reason>" or "read <path>: <reason>".
std::string readFailureReason(const std::string& message,
                              const std::string& path) {
  for (std::string_view op : {"open ", "read "}) {
    const std::string prefix = std::string(op) + path + ": ";
    if (startsWith(message, prefix)) {
      return message.substr(prefix.size());
    }
  }
  return message;
}

}  // namespace

FileLook lookAtFile(const std::string& root, std::string_view relative,
                    FileRead read, size_t maxBytes) {
  FileLook look;
  if (relative.find('\0') != std::string_view::npos) {
    return look;
  }
  const std::optional<std::string> real =
      resolvedPath(joinPath(root, relative));
  if (!real) {
    if (errno != ENOENT && errno != ENOTDIR) {
      look.Kind = FileKind::Other;
      look.Error = errnoText(errno);
    }
    return look;
  }
  const std::optional<std::string> realRoot = resolvedPath(root);
  if (!realRoot || !isInside(*real, *realRoot)) {
    look.Kind = FileKind::Outside;
    look.Error = "leads outside the folder";
    return look;
  }
  struct stat st {};
  if (stat(real->c_str(), &st) != 0) {
    look.Kind = FileKind::Other;
    look.Error = errnoText(errno);
    return look;
  }
  if (!S_ISREG(st.st_mode)) {
    look.Kind = FileKind::Other;
    look.Error = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    return look;
  }
  look.Kind = FileKind::Regular;
  look.Size = static_cast<uint64_t>(st.st_size);
  if (read == FileRead::Text) {
    Result<std::string> text =
        readWholeFile(*real, {maxBytes, FileAccess::RegularOnly});
    if (text) {
      look.Text = std::move(text).value();
    } else {
      look.Error = readFailureReason(text.error().Message, *real);
    }
  }
  return look;
}

}  // namespace skill
