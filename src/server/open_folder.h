// Opens a directory in the desktop file browser by running the platform's
// opener program directly, never through a shell that could reinterpret
// the path.
#pragma once

#include <string>

namespace skill {

enum class OpenFolderFailure {
  None,
  ProgramNotFound,  // the opener program is not installed or not on PATH
  Other,            // it could not be started, or it ended unsuccessfully
};

struct OpenFolderResult {
  OpenFolderFailure Failure = OpenFolderFailure::None;
  std::string Message;  // empty on success; "exit status N" for a non-zero exit

  bool ok() const { return Failure == OpenFolderFailure::None; }
};

// Runs the opener with `path` (an absolute directory path) as its single
// argument and waits for it: xdg-open from PATH on Linux and other Unix
// systems, open on macOS. The file browser
// it starts is not awaited. The opener's standard streams are discarded.
OpenFolderResult openFolder(const std::string& path);

}  // namespace skill
