// Resolves the "path" query parameter to an absolute folder path, and for
// most endpoints to an existing folder.
#include "server/dir_query.h"

#include <optional>

#include <sys/stat.h>

#include "core/absolute_path.h"
#include "core/text.h"

namespace skill {
namespace {

// stat follows symbolic links, so a link to a folder counts; any stat failure, such as nothing
// there or no search permission on a parent, reads as not a folder.
bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<std::string> firstQueryValue(const HttpRequest& r,
                                           const std::string& key) {
  // Equal keys of a multimap keep their insertion order.
  const auto it = r.Query.lower_bound(key);
  // Without the key test a missing key would yield the next larger one: asking for "path" in a
  // query holding only "tool" would land on "tool".
  if (it == r.Query.end() || it->first != key) {
    return std::nullopt;
  }
  return it->second;
}

DirQuery resolveDirQuery(const HttpRequest& r) {
  DirQuery q;
  // Trimmed before the emptiness test, so an absent value and one of spaces only both end as
  // Missing.
  const std::string given = trim(firstQueryValue(r, "path").value_or(""));
  if (given.empty()) {
    q.Failure = DirQueryFailure::Missing;
    return q;
  }
  std::optional<std::string> abs = absolutePath(given);
  if (!abs) {
    q.Failure = DirQueryFailure::Invalid;
    return q;
  }
  q.Path = std::move(*abs);
  return q;
}

DirQuery readDirQuery(const HttpRequest& r) {
  DirQuery q = resolveDirQuery(r);
  if (q.Failure == DirQueryFailure::None && !isDirectory(q.Path)) {
    // Path is cleared so that it stays empty whenever Failure is not None.
    q.Path.clear();
    q.Failure = DirQueryFailure::NotFound;
  }
  return q;
}

std::string_view dirQueryMessage(DirQueryFailure failure) {
  switch (failure) {
    case DirQueryFailure::Missing:
      return "missing path";
    case DirQueryFailure::Invalid:
      return "invalid path";
    case DirQueryFailure::NotFound:
      return "target directory not found";
    case DirQueryFailure::None:
      break;
  }
  return "";
}

}  // namespace skill
