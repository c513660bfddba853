// File-system access with messages in the "op path: reason" form.
#include "core/fs.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/fs_internal.h"
#include "core/memory.h"

namespace skill {
Error pathError(const char* op, const std::string& path, int err) {
  return Error{std::string(op) + " " + path + ": " + errnoText(err)};
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::string errnoText(int err) {
  char buf[256];
  std::string text = strerror_r(err, buf, sizeof buf);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] + 32);
  }
  return text;
}

Result<std::string> readWholeFile(const std::string& path, ReadRules rules) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer; a read that only
  // takes regular files must not wait at all.
  const int flags = O_RDONLY | O_CLOEXEC |
                    (rules.Access == FileAccess::RegularOnly ? O_NONBLOCK : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    return pathError("open", path, errno);
  }
  std::string data;
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0;
  if (rules.Access == FileAccess::RegularOnly &&
      !(statted && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))) {
    ::close(fd);
    return Error{"open " + path + ": not a regular file"};
  }
  const std::string tooLong = "read " + path + ": exceeds " +
                              std::to_string(rules.MaxBytes >> 20) + " MiB";
  size_t expected = 0;
  if (statted && S_ISREG(st.st_mode) && st.st_size > 0) {
    expected = static_cast<size_t>(st.st_size);
    if (expected > rules.MaxBytes) {
      ::close(fd);
      return Error{tooLong};
    }
  }
  // Read straight into the string, reserved once for the whole file; it
  // grows when the file is longer than its reported size (or has none, like
  // a pipe), up to one byte past the limit so that a longer input is told
  // apart from one of exactly the limit. One spare byte is kept because
  // callers often append a final line feed. The string is lengthened a
  // piece at a time just before each read: lengthening fills with zeros,
  // which then stay in the cache until the read overwrites them, rather
  // than making a pass of their own over the whole buffer.
  constexpr size_t kPiece = 256 << 10;
  const size_t ceiling =
      rules.MaxBytes == SIZE_MAX ? SIZE_MAX : rules.MaxBytes + 1;
  data.reserve(std::min(expected + 1, ceiling));
  // A large file goes into huge pages where the system gives them: a
  // 32 MB script otherwise takes eight thousand page faults, which cost
  // more than reading it.
  if (expected >= kHugePagesFrom) {
    adviseHugePages(data);
  }
  size_t used = 0;
  while (true) {
    if (used == data.size()) {
      if (used >= ceiling) {
        ::close(fd);
        return Error{tooLong};
      }
      if (used == data.capacity()) {
        const size_t grown =
            data.capacity() < (1 << 16) ? (1 << 16) : data.capacity() * 2;
        data.reserve(std::min(grown, ceiling));
      }
      data.resize(std::min({used + kPiece, data.capacity(), ceiling}));
    }
    const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      const int err = errno;
      ::close(fd);
      return pathError("read", path, err);
    }
    if (n == 0) {
      break;
    }
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  data.resize(used);
  return data;
}

std::optional<uint64_t> regularFileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(st.st_size);
}

Status makeDirAll(const std::string& path, unsigned mode) {
  if (path.empty() || isDirectory(path)) {
    return okStatus();
  }
  // Walk the prefixes from the root down, making each missing one.
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) {
      next = path.size();
    }
    const std::string prefix = path.substr(0, next);
    pos = next + 1;
    if (prefix.empty() || prefix.back() == '/') {
      continue;
    }
    struct stat st {};
    if (::stat(prefix.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        return pathError("mkdir", prefix, ENOTDIR);
      }
      continue;
    }
    if (::mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0) {
      const int err = errno;
      // Another writer may have made it in the meantime.
      if (err == EEXIST && isDirectory(prefix)) {
        continue;
      }
      return pathError("mkdir", prefix, err);
    }
  }
  return okStatus();
}

DirLock& DirLock::operator=(DirLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

DirLock::~DirLock() {
  if (fd_ >= 0) {
    ::close(fd_);  // closing the descriptor releases the lock
  }
}

Result<DirLock> lockDirectory(const std::string& path, int64_t waitMs) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return pathError("lock", path, errno);
  }
  DirLock lock(fd);
  // Polled rather than blocking, so that a holder that never lets go (a
  // stopped process) costs a bounded wait and a clear message.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  auto pause = std::chrono::milliseconds(1);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EINTR) {
      continue;
    }
    if (err == EOPNOTSUPP || err == ENOLCK || err == ENOSYS) {
      return lock;
    }
    if (err != EWOULDBLOCK) {
      return pathError("lock", path, err);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return Error{"lock " + path + ": timed out"};
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  return lock;
}

std::string homeDir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
    return home;
  }
  struct passwd pw {};
  struct passwd* result = nullptr;
  char buf[4096];
  if (getpwuid_r(::getuid(), &pw, buf, sizeof buf, &result) == 0 &&
      result != nullptr && pw.pw_dir != nullptr) {
    return pw.pw_dir;
  }
  return "";
}

}  // namespace skill
