// The folder an endpoint is asked about in its "path" query parameter,
// resolved the same way for every endpoint that takes one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/http_message.h"

namespace skill {

enum class DirQueryFailure {
  None,
  Missing,   // no "path" value, or one of white space only
  Invalid,   // a NUL byte, or no working directory to resolve against
  NotFound,  // nothing there, or not a folder
};

struct DirQuery {
  std::string Path;  // absolute and cleaned; set when Failure is None
  DirQueryFailure Failure = DirQueryFailure::None;
};

// Reads the first "path" query value of `r`, trims it and makes it absolute
// against the working directory (core/absolute_path.h); it must name an
// existing folder (symbolic links followed).
DirQuery readDirQuery(const HttpRequest& r);

// readDirQuery without looking at the disk: the path is resolved but need
// not exist, so Failure is Missing or Invalid, never NotFound. For
// endpoints that report on a folder that may be made later.
DirQuery resolveDirQuery(const HttpRequest& r);

// The first value of query parameter `key` in the order the query gave
// them; nullopt when the query has none.
std::optional<std::string> firstQueryValue(const HttpRequest& r,
                                           const std::string& key);

// The reply text of a failure: "missing path", "invalid path" or "target
// directory not found"; "" for None.
std::string_view dirQueryMessage(DirQueryFailure failure);

}  // namespace skill
