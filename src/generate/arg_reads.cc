// Finds argument reads with a scanner of its own rather than RE2: on a script
// made of millions of reads, RE2 spent most of the conversion setting up one
// search and one sub-match pass per read, where this scanner looks at each
// candidate once.
#include "generate/arg_reads.h"

#include <algorithm>

namespace skill {
namespace {

constexpr std::string_view kMemberPrefix = "args.";
constexpr std::string_view kArgs = "args";
constexpr size_t kNone = std::string_view::npos;

bool isIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isWordChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

size_t skipSpace(std::string_view s, size_t i) {
  while (i < s.size() && isSpace(s[i])) {
    ++i;
  }
  return i;
}

size_t skipWord(std::string_view s, size_t i) {
  while (i < s.size() && isWordChar(s[i])) {
    ++i;
  }
  return i;
}

// The name of a member read whose "args." starts at `at`; empty when the
// letters are the end of a longer word or no name follows. The name runs to
// the end of its word, where the closing word boundary always holds.
std::string_view memberNameAt(std::string_view s, size_t at) {
  if (at > 0 && isWordChar(s[at - 1])) {
    return {};
  }
  const size_t name = at + kMemberPrefix.size();
  if (name >= s.size() || !isIdentStart(s[name])) {
    return {};
  }
  return s.substr(name, skipWord(s, name) - name);
}

struct Destructuring {
  size_t ArgsAt = kNone;   // where its closing "args" starts; kNone: no match
  std::string_view Names;  // from the first name to the end of the last
};

// The destructuring that opens with the "{" at `at`, if any. Each name is a
// whole word, since what follows it must be white space, "," or "}"; so the
// first character that does not fit ends the attempt, and the characters
// looked at hold no other "{".
Destructuring destructuringAt(std::string_view s, size_t at) {
  size_t i = skipSpace(s, at + 1);
  const size_t first = i;
  size_t last = i;
  while (true) {
    if (i >= s.size() || !isIdentStart(s[i])) {
      return {};
    }
    last = skipWord(s, i);
    i = skipSpace(s, last);
    if (i < s.size() && s[i] == ',') {
      i = skipSpace(s, i + 1);
      continue;
    }
    if (i < s.size() && s[i] == '}') {
      break;
    }
    return {};
  }
  i = skipSpace(s, i + 1);
  if (i >= s.size() || s[i] != '=') {
    return {};
  }
  i = skipSpace(s, i + 1);
  if (s.substr(i, kArgs.size()) != kArgs) {
    return {};
  }
  return {i, s.substr(first, last - first)};
}

void forEachName(std::string_view names,
                 const std::function<void(std::string_view)>& onName) {
  size_t i = 0;
  while (i < names.size()) {
    if (!isIdentStart(names[i])) {
      ++i;
      continue;
    }
    const size_t end = skipWord(names, i);
    onName(names.substr(i, end - i));
    i = end;
  }
}

}  // namespace

void forEachArgRead(std::string_view script,
                    const std::function<void(std::string_view)>& onName) {
  if (script.find(kArgs) == kNone) {
    return;
  }
  // The next "args." and "{" at or after some earlier position; each is
  // looked for again only once the scan has passed it, so every byte is
  // searched a bounded number of times.
  size_t member = script.find(kMemberPrefix);
  size_t brace = script.find('{');
  size_t pos = 0;
  while (pos < script.size()) {
    if (member != kNone && member < pos) {
      member = script.find(kMemberPrefix, pos);
    }
    if (brace != kNone && brace < pos) {
      brace = script.find('{', pos);
    }
    const size_t at = std::min(member, brace);
    if (at == kNone) {
      return;
    }
    if (at == member) {
      const std::string_view name = memberNameAt(script, at);
      if (name.empty()) {
        pos = at + 1;
        continue;
      }
      onName(name);
      pos = static_cast<size_t>(name.data() - script.data()) + name.size();
      continue;
    }
    const Destructuring d = destructuringAt(script, at);
    if (d.ArgsAt == kNone) {
      pos = at + 1;
      continue;
    }
    forEachName(d.Names, onName);
    // The closing letters may begin args.<name>.
    pos = d.ArgsAt;
  }
}

}  // namespace skill
