// Checks the requested directory before anything is run, then hands it to
// the platform's opener.
#include "server/open_dir_handler.h"

#include "core/json.h"
#include "server/api_reply.h"
#include "server/dir_query.h"
#include "server/open_folder.h"

namespace skill {

HttpReply openDirHandler(const HttpRequest& r) {
  HttpReply w;
  if (answerPreflightOrWrongMethod(r, "GET", w)) {
    return w;
  }
  // The disk is checked before anything is spawned, so a path that is not an existing folder gets
  // a 400 and no opener runs.
  const DirQuery dir = readDirQuery(r);
  if (dir.Failure != DirQueryFailure::None) {
    writeJsonError(w, 400, dirQueryMessage(dir.Failure));
    return w;
  }
  const OpenFolderResult opened = openFolder(dir.Path);
  // Checked ahead of ok() so that a missing opener gets this fixed message rather than
  // openFolder's own text.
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
  obj["target_dir"] = dir.Path;
  writeJSON(w, 200, obj);
  return w;
}

}  // namespace skill
