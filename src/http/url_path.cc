// Canonical request paths: decides which paths the router redirects and
// where to.
#include "http/url_path.h"

#include "core/fs.h"

namespace skill {
namespace {

// True when `path` holds "//" or a segment that is "." or "..".
bool needsCleaning(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") {
      return true;
    }
    // An empty segment between two slashes; the one before a leading "/"
    // and the one after a trailing "/" are fine.
    if (segment.empty() && start > 0 && end < path.size()) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> canonicalRedirect(std::string_view rawPath,
                                             std::string_view rawQuery) {
  if (!needsCleaning(rawPath)) {
    return std::nullopt;
  }
  std::string rooted;
  rooted.reserve(rawPath.size() + 1);
  if (rawPath.empty() || rawPath[0] != '/') {
    rooted.push_back('/');
  }
  rooted.append(rawPath);
  std::string target = cleanPath(rooted);
  if (rooted.back() == '/' && target != "/") {
    target.push_back('/');
  }
  if (!rawQuery.empty()) {
    target.push_back('?');
    target.append(rawQuery);
  }
  return target;
}

}  // namespace skill
