// Resolves the requested package folder and reports each package file's
// state and text, reading only through lookAtFile so that nothing outside
// the folder is read and no FIFO is opened.
#include "server/package_handler.h"

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "core/file_look.h"
#include "core/json.h"
#include "core/utf8.h"
#include "server/api_reply.h"
#include "server/dir_query.h"

namespace skill {
namespace {

// Memory held per byte of a file whose text is returned: the text as read,
// and its form in the reply, where "<", ">", "&" and control characters take
// six bytes each.
constexpr size_t kViewBytesPerFileByte = 7;

constexpr size_t kMaxToolNameBytes = 128;

// Tool names become a file name under scripts/, so only characters that
// cannot leave that folder or need quoting are taken.
bool isToolName(std::string_view name) {
  if (name.empty() || name.size() > kMaxToolNameBytes) {
    return false;
  }
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> packageFiles(const std::optional<std::string>& tool) {
  std::vector<std::string> files = {"SKILL.toml", "SKILL.md"};
  if (tool) {
    files.push_back("scripts/" + *tool + ".js");
  }
  files.push_back("references/implementation-notes.md");
  files.push_back("assets/notes.md");
  return files;
}

enum class FolderState {
  Present,
  Absent,     // nothing there, or a path through a file
  NotFolder,  // a file, FIFO or device
  Unknown,    // cannot be examined; its files show why
};

FolderState folderState(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? FolderState::Present : FolderState::NotFolder;
  }
  return errno == ENOENT || errno == ENOTDIR ? FolderState::Absent
                                             : FolderState::Unknown;
}

bool worthReading(const FileLook& look) {
  return look.Kind == FileKind::Regular &&
         look.Size <= kMaxPackageViewFileBytes;
}

JsonValue fileEntry(const std::string& relative, FileLook look) {
  JsonValue entry = JsonValue::object();
  entry["path"] = relative;
  if (look.Kind == FileKind::Missing) {
    entry["state"] = "missing";
  } else if (look.Kind != FileKind::Regular) {
    entry["state"] = "unreadable";
  } else if (look.Size > kMaxPackageViewFileBytes) {
    // Also a file that grew past the cap between the look and the read.
    entry["state"] = "too_large";
    entry["size"] = look.Size;
  } else if (!look.Text) {
    entry["state"] = "unreadable";
  } else {
    entry["size"] = static_cast<uint64_t>(look.Text->size());
    if (isValidUtf8(*look.Text)) {
      entry["state"] = "file";
      entry["content"] = std::move(*look.Text);
    } else {
      entry["state"] = "not_text";
    }
  }
  return entry;
}

}  // namespace

HttpReply packageHandler(const HttpRequest& r, ByteBudget* budget) {
  HttpReply w;
  if (answerPreflightOrWrongMethod(r, "GET", w)) {
    return w;
  }
  const DirQuery dir = resolveDirQuery(r);
  if (dir.Failure != DirQueryFailure::None) {
    writeJsonError(w, 400, dirQueryMessage(dir.Failure));
    return w;
  }
  const std::optional<std::string> tool = firstQueryValue(r, "tool");
  if (tool && !isToolName(*tool)) {
    writeJsonError(w, 400, "invalid tool");
    return w;
  }
  const FolderState folder = folderState(dir.Path);
  if (folder == FolderState::NotFolder) {
    writeJsonError(w, 400, "not a directory");
    return w;
  }

  const std::vector<std::string> paths = packageFiles(tool);
  // A first look at kinds and sizes decides what is read and how much of
  // the budget that takes.
  std::vector<FileLook> looks(paths.size());
  size_t textBytes = 0;
  if (folder != FolderState::Absent) {
    for (size_t i = 0; i < paths.size(); ++i) {
      looks[i] = lookAtFile(dir.Path, paths[i], FileRead::Stat,
                            kMaxPackageViewFileBytes);
      if (worthReading(looks[i])) {
        textBytes += static_cast<size_t>(looks[i].Size);
      }
    }
  }
  std::optional<ByteReservation> held;
  if (budget != nullptr && textBytes > 0) {
    held = budget->reserve(textBytes * kViewBytesPerFileByte);
    if (!held) {
      return busyReply();
    }
  }

  JsonValue files = JsonValue::array();
  for (size_t i = 0; i < paths.size(); ++i) {
    if (worthReading(looks[i])) {
      // The file may have changed since; this look is the one reported.
      looks[i] = lookAtFile(dir.Path, paths[i], FileRead::Text,
                            kMaxPackageViewFileBytes);
    }
    files.push_back(fileEntry(paths[i], std::move(looks[i])));
  }
  JsonValue obj = JsonValue::object();
  obj["package_dir"] = dir.Path;
  obj["exists"] = folder == FolderState::Present;
  obj["files"] = std::move(files);
  writeJSON(w, 200, obj);
  return w;
}

}  // namespace skill
