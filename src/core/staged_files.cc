// Temporary files beside their targets, flushed, then renamed into place.
#include "core/staged_files.h"

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "core/fs_internal.h"
#include "core/path.h"

namespace skill {
namespace {

// Errors that mean "this file system cannot flush a folder", not that the
// flush failed.
bool syncUnsupported(int err) { return err == EINVAL || err == ENOTSUP; }

}  // namespace

StagedFiles::~StagedFiles() {
  // Starting at committed_ skips files already renamed, whose temporary names are gone. After a
  // rename fails at index k, file k and every later one are removed.
  for (size_t i = committed_; i < staged_.size(); ++i) {
    ::unlink(staged_[i].Temporary.c_str());
  }
}

Status StagedFiles::stage(const std::string& path, std::string_view data,
                          unsigned mode) {
  // The counter is shared by all instances and threads, so names tried in this process differ.
  // O_EXCL still refuses a name that already exists, and EEXIST moves on to the next number, for
  // up to 100 tries.
  static std::atomic<unsigned long> counter{0};
  if (isDirectory(path)) {
    return pathError("open", path, EISDIR);
  }
  const size_t slash = path.rfind('/');
  // The temporary sits in the target's folder so that the rename in commit stays within one file
  // system: "out/a.json" stages as "out/.a.json.tmp-<pid>-<n>".
  const std::string dir =
      slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base =
      slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = dir + "." + base + ".tmp-" + std::to_string(::getpid()) + "-" +
          std::to_string(counter.fetch_add(1));
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                static_cast<mode_t>(mode));
    if (fd < 0 && errno != EEXIST) {
      return pathError("open", path, errno);
    }
  }
  if (fd < 0) {
    return pathError("open", path, EEXIST);
  }
  int err = writeAll(fd, data);
  // Flushing before the rename in commit keeps a crash from leaving the target name on contents
  // that never reached disk. A close error counts only when nothing failed before it.
  if (err == 0 && ::fsync(fd) != 0 && !syncUnsupported(errno)) {
    err = errno;
  }
  if (::close(fd) != 0 && err == 0) {
    err = errno;
  }
  if (err != 0) {
    ::unlink(tmp.c_str());
    return pathError("write", path, err);
  }
  staged_.push_back({path, std::move(tmp)});
  return okStatus();
}

Status StagedFiles::commit() {
  // committed_ moves only past a successful rename, so a failure leaves it on the failing file and
  // a later commit resumes there. Files already renamed stay in place.
  for (; committed_ < staged_.size(); ++committed_) {
    const Staged& s = staged_[committed_];
    if (::rename(s.Temporary.c_str(), s.Target.c_str()) != 0) {
      failedAt_ = committed_;
      return pathError("open", s.Target, errno);
    }
  }
  std::vector<std::string> synced;
  // Each distinct folder is flushed once, at its first staged file, which is why failedAt_ then
  // names that file.
  for (size_t i = 0; i < staged_.size(); ++i) {
    const std::string folder = parentDir(staged_[i].Target);
    bool seen = false;
    for (const std::string& done : synced) {
      seen = seen || done == folder;
    }
    if (seen) {
      continue;
    }
    Status flushed = syncDirectory(folder);
    if (!flushed) {
      failedAt_ = i;
      return flushed;
    }
    synced.push_back(folder);
  }
  return okStatus();
}

Status writeFileAtomic(const std::string& path, std::string_view data,
                       unsigned mode) {
  StagedFiles files;
  Status staged = files.stage(path, data, mode);
  if (!staged) {
    return staged;
  }
  return files.commit();
}

Status syncDirectory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return pathError("sync", path, errno);
  }
  int err = 0;
  if (::fsync(fd) != 0 && !syncUnsupported(errno)) {
    err = errno;
  }
  ::close(fd);
  if (err != 0) {
    return pathError("sync", path, err);
  }
  return okStatus();
}

}  // namespace skill
