// Lexical path handling: nothing here looks at the file system.
#include "core/path.h"

#include <string>

namespace skill {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// Trailing separators go before the drive check, so "a/b/" gives "b", while "/", "C:" and "C:\\"
// all end up empty and give "\\".
std::string lastPathElement(std::string_view path) {
  if (path.empty()) {
    return ".";
  }
  while (!path.empty() && isSeparator(path.back())) {
    path.remove_suffix(1);
  }
  // Any ASCII byte before the colon counts as a drive, while a non-ASCII first byte keeps the
  // colon in the element.
  if (path.size() >= 2 && path[1] == ':' &&
      static_cast<unsigned char>(path[0]) < 0x80) {
    path.remove_prefix(2);
  }
  size_t i = path.size();
  while (i > 0 && !isSeparator(path[i - 1])) {
    --i;
  }
  path.remove_prefix(i);
  if (path.empty()) {
    return "\\";
  }
  return std::string(path);
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) {
    return ".";
  }
  const bool rooted = path[0] == '/';
  std::string out = rooted ? "/" : "";
  size_t dotdotFloor = out.size();  // ".." may not back up past this point
  size_t i = 0;
  const size_t n = path.size();
  // Example: "a/../../b" drops "a" and keeps the second ".." because nothing is left to back up
  // over, ending as "../b". "/.." cleans to "/" because ".." at the root is dropped.
  while (i < n) {
    if (path[i] == '/') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && path[j] != '/') {
      ++j;
    }
    const std::string_view elem = path.substr(i, j - i);
    i = j;
    if (elem == ".") {
      continue;
    }
    if (elem == "..") {
      if (out.size() > dotdotFloor) {
        // Back up to the previous separator.
        size_t cut = out.size();
        // From "/a/b" the walk stops at the '/' before "b" and resizes to "/a". From "/a" it
        // reaches the floor and resizes to it, which keeps the root.
        while (cut > dotdotFloor && out[cut - 1] != '/') {
          --cut;
        }
        out.resize(cut > dotdotFloor ? cut - 1 : dotdotFloor);
      } else if (!rooted) {
        if (!out.empty()) {
          out.push_back('/');
        }
        out += "..";
        dotdotFloor = out.size();
      }
      continue;
    }
    if (!out.empty() && out.back() != '/') {
      out.push_back('/');
    }
    out.append(elem);
  }
  if (out.empty()) {
    return ".";
  }
  return out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) {
    return "";
  }
  if (a.empty()) {
    return cleanPath(b);
  }
  if (b.empty()) {
    return cleanPath(a);
  }
  // `b` is appended even when it begins with "/", so "a" and "/b" give "a/b", not "/b".
  std::string joined(a);
  joined.push_back('/');
  joined.append(b);
  return cleanPath(joined);
}

std::string parentDir(std::string_view path) {
  // Unlike joinPath, nothing is cleaned here: "a/b/" gives "a/b" and "a//b" gives "a/".
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    return ".";
  }
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

}  // namespace skill
