// Checks the requested directory before anything is run, then hands it to
// the platform's opener.
#include "server/open_dir_handler.h"

#include <cerrno>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "core/fs.h"
#include "core/json.h"
#include "core/text.h"
#include "server/api_reply.h"
#include "server/open_folder.h"

namespace skill {
namespace {

// The first "path" value in the order the query gave them; equal keys of
// a multimap keep their insertion order.
std::string firstQueryValue(const HttpRequest& r, const std::string& key) {
  const auto it = r.Query.lower_bound(key);
  return it != r.Query.end() && it->first == key ? it->second : "";
}

// `path` made absolute against the working directory and cleaned
// lexically; nullopt when the working directory cannot be determined or
// the path holds a NUL byte, which no file name can.
std::optional<std::string> absolutePath(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  if (startsWith(path, "/")) {
    return cleanPath(path);
  }
  std::string cwd(4096, '\0');
  while (getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) {
      return std::nullopt;
    }
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(cwd.find('\0'));
  return cleanPath(cwd + "/" + path);
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

HttpReply openDirHandler(const HttpRequest& r) {
  HttpReply w;
  if (answerPreflightOrWrongMethod(r, "GET", w)) {
    return w;
  }
  const std::string targetDir = trim(firstQueryValue(r, "path"));
  if (targetDir.empty()) {
    writeJsonError(w, 400, "missing path");
    return w;
  }
  const std::optional<std::string> abs = absolutePath(targetDir);
  if (!abs) {
    writeJsonError(w, 400, "invalid path");
    return w;
  }
  if (!isDirectory(*abs)) {
    writeJsonError(w, 400, "target directory not found");
    return w;
  }
  const OpenFolderResult opened = openFolder(*abs);
  if (opened.Failure == OpenFolderFailure::ProgramNotFound) {
    writeJsonError(w, 500, "open command not available");
    return w;
  }
  if (!opened.ok()) {
    writeJsonError(w, 500, opened.Message);
    return w;
  }
  JsonValue obj = JsonValue::object();
  obj["ok"] = true;
  obj["target_dir"] = *abs;
  writeJSON(w, 200, obj);
  return w;
}

}  // namespace skill
