// What a file below a folder looks like to a reader that must stay inside
// that folder: its kind, its size and, when asked for, its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skill {

enum class FileKind {
  Missing,  // nothing there, or a symbolic link that leads nowhere
  Regular,  // a plain file, directly or through links that stay inside
  Other,    // a folder, FIFO, device or socket, or a path that cannot be
            // examined (Error says why)
  Outside,  // a symbolic link that leads out of the folder
};

// Whether the text of a file is wanted, or only its kind and size.
enum class FileRead { Stat, Text };

struct FileLook {
  FileKind Kind = FileKind::Missing;
  uint64_t Size = 0;                // bytes, for a regular file
  std::optional<std::string> Text;  // the content, when asked for and read
  // Why the file is not Regular or its text could not be read, in lower
  // case ("is a directory", "permission denied", "exceeds 64 MiB"); ""
  // otherwise.
  std::string Error;
};

// Looks at `relative` (elements separated by "/", no ".." expected) below
// the folder `root`, following symbolic links only as long as they stay
// inside `root`. With FileRead::Text the text of a regular file of at most
// `maxBytes` is read; a FIFO or device is never opened. A relative path
// holding a NUL byte names nothing.
FileLook lookAtFile(const std::string& root, std::string_view relative,
                    FileRead read, size_t maxBytes);

}  // namespace skill
