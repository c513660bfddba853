// Writing several files so that they change together: each is written whole
// to a temporary file beside its target and flushed to disk, and only when
// all are there are they renamed into place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace skill {

class StagedFiles {
 public:
  StagedFiles() = default;
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  // Removes every temporary file that was not renamed into place.
  ~StagedFiles();

  // Writes `data` to a new temporary file in the folder of `path` with
  // `mode` (minus the umask) and flushes it to disk. Fails with
  // "open <path>: <reason>" (also when `path` is a directory) or
  // "write <path>: <reason>"; the target is untouched either way.
  Status stage(const std::string& path, std::string_view data, unsigned mode);

  // Renames every staged file over its target, in the order staged, then
  // flushes the folders that hold them, so that the new names survive a
  // crash. Fails with "open <path>: <reason>" for a rename or
  // "sync <folder>: <reason>"; failedAt() then names the staged file
  // concerned (for a folder, the first staged file in it).
  Status commit();
  size_t failedAt() const { return failedAt_; }

 private:
  struct Staged {
    std::string Target;
    std::string Temporary;
  };
  std::vector<Staged> staged_;
  size_t committed_ = 0;  // staged_[0, committed_) are in place
  size_t failedAt_ = 0;
};

// Replaces the file at `path` with `data` atomically: readers see the old
// file or the new one, never a part, and a failure leaves the old file
// intact. Messages as StagedFiles::stage and commit.
Status writeFileAtomic(const std::string& path, std::string_view data,
                       unsigned mode);

// Flushes the folder `path` itself (its entries) to disk. Fails with
// "sync <path>: <reason>"; a file system that cannot sync folders counts
// as done.
Status syncDirectory(const std::string& path);

}  // namespace skill
