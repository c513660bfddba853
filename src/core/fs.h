// File and path helpers: whole-file reads, directory creation and locks,
// the user's home directory. Lexical path handling is in core/path.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/path.h"

namespace skill {

// Which kinds of file a read accepts.
enum class FileAccess {
  Any,          // also FIFOs and devices, e.g. /dev/stdin on the command line
  RegularOnly,  // plain files (and directories, which fail as before) only
};

struct ReadRules {
  size_t MaxBytes = SIZE_MAX;  // a longer file is not read
  FileAccess Access = FileAccess::Any;
};

// Largest script read from a file, and largest argument or settings file.
inline constexpr size_t kMaxScriptFileBytes = size_t{256} << 20;
inline constexpr size_t kMaxSideFileBytes = size_t{64} << 20;

// Reads the whole file. Fails with "open <path>: <reason>" or
// "read <path>: <reason>" (reasons in lower case, e.g. "no such file or
// directory", "is a directory"); past `rules.MaxBytes` with
// "read <path>: exceeds <N> MiB", and for a FIFO, device or socket under
// FileAccess::RegularOnly with "open <path>: not a regular file", without
// waiting for a writer.
Result<std::string> readWholeFile(const std::string& path,
                                  ReadRules rules = {});

// The size of the regular file at `path`, or nullopt when it is not one or
// cannot be examined.
std::optional<uint64_t> regularFileSize(const std::string& path);

// Creates `path` and every missing ancestor with `mode` (minus the umask).
// An existing directory is fine; fails with "mkdir <path>: <reason>" naming
// the element that could not be made.
Status makeDirAll(const std::string& path, unsigned mode);

// An exclusive lock on a directory, held until the object is destroyed. It
// is the kernel's advisory lock on the directory itself (flock), so it
// orders writers in this process and in other processes alike, and it
// leaves no file behind.
class DirLock {
 public:
  DirLock() = default;
  explicit DirLock(int fd) : fd_(fd) {}
  DirLock(DirLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DirLock& operator=(DirLock&& other) noexcept;
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;
  ~DirLock();

 private:
  int fd_ = -1;
};

// Locks the existing directory `path`, waiting up to `waitMs` for another
// holder to let go. Fails with "lock <path>: <reason>" ("timed out" when
// the wait ran out). On a file system without such locks the lock is
// granted without effect.
Result<DirLock> lockDirectory(const std::string& path, int64_t waitMs);

// The user's home directory from HOME, else the password database; "" when
// neither knows it.
std::string homeDir();

// The text of an errno value in lower case ("permission denied").
std::string errnoText(int err);

}  // namespace skill
