// Resolves the requested folder, reads the package in it (regular files
// only, each capped) and replies with the package check's findings.
#include "server/check_handler.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/file_look.h"
#include "core/fs.h"
#include "generate/package_check.h"
#include "server/api_reply.h"
#include "server/dir_query.h"

namespace skill {
namespace {

// Memory the check may hold per byte of SKILL.toml and SKILL.md: the text
// and the parsed tree, whose nodes for short keys and values take many
// times the bytes that wrote them (a SKILL.toml of 30 MiB of one-line
// arguments peaked at 16 times its size).
constexpr size_t kCheckBytesPerFileByte = 20;

size_t checkBytes(const std::string& dir) {
  size_t total = 0;
  for (const char* name : {"SKILL.toml", "SKILL.md"}) {
    const std::optional<uint64_t> size = regularFileSize(joinPath(dir, name));
    total += static_cast<size_t>(
        std::min<uint64_t>(size.value_or(0), kMaxSideFileBytes));
  }
  return total * kCheckBytesPerFileByte;
}

}  // namespace

HttpReply checkHandler(const HttpRequest& r, ByteBudget* budget) {
  HttpReply w;
  if (answerPreflightOrWrongMethod(r, "GET", w)) {
    return w;
  }
  const DirQuery dir = readDirQuery(r);
  if (dir.Failure != DirQueryFailure::None) {
    writeJsonError(w, dir.Failure == DirQueryFailure::NotFound ? 404 : 400,
                   dirQueryMessage(dir.Failure));
    return w;
  }
  std::optional<ByteReservation> held;
  if (budget != nullptr) {
    held = budget->reserve(checkBytes(dir.Path));
    if (!held) {
      return busyReply();
    }
  }
  const PackageCheck check =
      checkPackage([&dir](std::string_view relative, FileRead read) {
        return lookAtFile(dir.Path, relative, read, kMaxSideFileBytes);
      });
  // writeJSON would sort the keys; the report keeps its own order, the one
  // the command line prints.
  w.setHeader("Content-Type", "application/json; charset=utf-8");
  w.Status = 200;
  w.Body = writePackageCheckJson(dir.Path, check, JsonStyle::Indented);
  return w;
}

}  // namespace skill
