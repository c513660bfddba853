// Finds argument reads with a scanner of its own rather than RE2: on a script
// made of millions of reads, RE2 spent most of the conversion setting up one
// search and one sub-match pass per read, where this scanner looks at each
// candidate once.
#include "generate/arg_reads.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

bool isCandidateAt(std::string_view s, size_t at) {
  return s[at] == '{' || s.substr(at, kMemberPrefix.size()) == kMemberPrefix;
}

// The first place from `from` on where "args." or "{" begins, or kNone.
// The places are passed over sixteen at a time, looking only for "{" and
// for an "a" with a "." four bytes on: "{" and "a" are each several in a
// hundred bytes of a script, so searching for each on its own stopped far
// more often.
size_t nextCandidate(std::string_view s, size_t from) {
#ifdef __SSE2__
  constexpr size_t kDotAt = kMemberPrefix.size() - 1;
  while (from < s.size() && s.size() - from >= 16 + kDotAt) {
    const auto* p = reinterpret_cast<const __m128i*>(s.data() + from);
    const __m128i first = _mm_loadu_si128(p);
    const __m128i dot = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(s.data() + from + kDotAt));
    unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8('{')),
                     _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8('a')),
                                   _mm_cmpeq_epi8(dot, _mm_set1_epi8('.'))))));
    while (hits != 0) {
      const size_t at = from + static_cast<size_t>(__builtin_ctz(hits));
      if (isCandidateAt(s, at)) {
        return at;
      }
      hits &= hits - 1;
    }
    from += 16;
  }
#endif
  for (; from < s.size(); ++from) {
    if (isCandidateAt(s, from)) {
      return from;
    }
  }
  return kNone;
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
  size_t pos = 0;
  while (pos < script.size()) {
    const size_t at = nextCandidate(script, pos);
    if (at == kNone) {
      return;
    }
    if (script[at] != '{') {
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
