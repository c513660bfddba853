// Trimming, list normalisation and integer reading for loose user input.
#include "core/text.h"

#include <charconv>
#include <cstring>
#include <unordered_set>

#include "core/utf8.h"

namespace skill {
namespace {

// Only A-Z change, so the bytes of multi-byte UTF-8 characters pass through untouched.
char foldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Width of the white-space character that ends at `end` (exclusive), or 0.
size_t trailingSpaceWidth(std::string_view s, size_t end) {
  const auto last = static_cast<unsigned char>(s[end - 1]);
  if (last < 0x80) {
    return isUnicodeSpace(last) ? 1 : 0;
  }
  // Walk back to the lead byte of the final character (at most 4 bytes).
  size_t start = end - 1;
  // The walk stops at a non-continuation byte or at a four-byte span. For example, the three bytes
  // of U+3000 lead back to end - 3, decode as one character ending exactly at `end`, and give 3
  // when isUnicodeSpace accepts U+3000.
  while (start > 0 && end - start < 4 &&
         (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
    --start;
  }
  const DecodedChar c = decodeChar(s, start);
  // A span that does not decode to exactly `end`, or that decodes as one byte, is not space,
  // matching the one-byte rule in trimView.
  if (start + c.Width != end || c.Width == 1) {
    return 0;
  }
  return isUnicodeSpace(c.CodePoint) ? c.Width : 0;
}

}  // namespace

std::string_view trimView(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    const DecodedChar c = decodeChar(s, begin);
    // A one-byte result above 0x7F never counts as space, so only ASCII bytes can be one-byte
    // spaces.
    if (!isUnicodeSpace(c.CodePoint) || (c.Width == 1 && c.CodePoint > 0x7F)) {
      break;
    }
    begin += c.Width;
  }
  size_t end = s.size();
  while (end > begin) {
    const size_t w = trailingSpaceWidth(s, end);
    if (w == 0) {
      break;
    }
    end -= w;
  }
  return s.substr(begin, end - begin);
}

std::string trim(std::string_view s) { return std::string(trimView(s)); }

bool isBlank(std::string_view s) { return trimView(s).empty(); }

std::string firstNonEmpty(std::initializer_list<std::string_view> items) {
  for (std::string_view item : items) {
    std::string_view t = trimView(item);
    if (!t.empty()) {
      return std::string(t);
    }
  }
  return "";
}

StringList dedupeStrings(const StringList& arr) {
  StringList out;
  std::unordered_set<std::string_view> seen;
  out.reserve(arr.size());
  for (const std::string& item : arr) {
    std::string_view t = trimView(item);
    // Repeats are judged after trimming: {" a", "a", "", "b"} gives {"a", "b"}.
    if (t.empty() || seen.count(t) != 0) {
      continue;
    }
    seen.insert(t);
    out.emplace_back(t);
  }
  // `seen` views point into `arr`, which outlives it.
  return out;
}

StringList parseCommaValues(std::string_view raw) {
  if (isBlank(raw)) {
    return {};
  }
  // Rewriting the full-width comma first lets one split loop handle both. The pieces are views
  // into `text` and are copied by emplace_back while it lives. Example: "a, b,,a," gives "a", "b",
  // "a", then "a", "b".
  const std::string text = replaceAll(raw, "\xEF\xBC\x8C", ",");
  StringList pieces;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string_view piece = std::string_view(text).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start);
    std::string_view t = trimView(piece);
    if (!t.empty()) {
      pieces.emplace_back(t);
    }
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  return dedupeStrings(pieces);
}

std::optional<int64_t> parseSignedInteger(std::string_view v) {
  std::string_view t = trimView(v);
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  // Rejects a second sign, as in "+-5", so at most one sign is read.
  if (t.empty() || t[0] == '+' || t[0] == '-') {
    return std::nullopt;
  }
  const std::optional<uint64_t> magnitude = parseDecimal(t);
  if (!magnitude) {
    return std::nullopt;
  }
  // INT64_MIN has no positive counterpart, so the limits differ by sign.
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(INT64_MAX);
  // "-9223372036854775808" passes with magnitude 2^63, while the same digits without the minus are
  // rejected.
  if (*magnitude > kMaxPositive + (negative ? 1 : 0)) {
    return std::nullopt;
  }
  if (negative) {
    // Unsigned subtraction wraps: magnitude 5 becomes 2^64 - 5, which converts to -5, and 2^63
    // converts to INT64_MIN.
    return static_cast<int64_t>(0 - *magnitude);
  }
  return static_cast<int64_t>(*magnitude);
}

int64_t parseInt(std::string_view v) {
  return parseSignedInteger(v).value_or(0);
}

int64_t parseMillisToSeconds(std::string_view v) {
  const int64_t ms = parseInt(v);
  if (ms <= 0) {
    return 0;
  }
  // Rounding 1 to 999 up keeps every positive count apart from the 0 given for unreadable or
  // non-positive input. Example: "2999" gives 2.
  if (ms < 1000) {
    return 1;
  }
  return ms / 1000;
}

int64_t firstNonZeroInt(std::initializer_list<int64_t> items) {
  for (int64_t item : items) {
    // Negative items are skipped along with zeros.
    if (item > 0) {
      return item;
    }
  }
  return 0;
}

std::string orPlaceholder(std::string_view v, std::string_view d) {
  return std::string(isBlank(v) ? d : v);
}

std::string replaceAll(std::string_view s, std::string_view from,
                       std::string_view to) {
  std::string out;
  out.reserve(s.size());
  size_t start = 0;
  while (true) {
    // Searching resumes after each replaced match, so matches never overlap: "aaa" with "aa"
    // replaced by "X" gives "Xa". `start` advances by from.size(), which is why `from` must be
    // non-empty.
    const size_t hit = s.find(from, start);
    if (hit == std::string_view::npos) {
      out.append(s.substr(start));
      return out;
    }
    out.append(s.substr(start, hit - start));
    out.append(to);
    start = hit + from.size();
  }
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    c = foldAscii(c);
  }
  return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (foldAscii(a[i]) != foldAscii(b[i])) {
      return false;
    }
  }
  return true;
}

bool startsWithIgnoringAsciiCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() &&
         equalsIgnoringAsciiCase(s.substr(0, prefix.size()), prefix);
}

std::string_view trimSpaceTab(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

bool hasListToken(std::string_view list, std::string_view token) {
  while (true) {
    const size_t comma = list.find(',');
    // substr(0, npos) takes the whole remainder as the last element. In "keep-alive, Upgrade", "
    // Upgrade" trims to match "upgrade", and an empty element, as in "a,,b", matches an empty
    // token.
    if (equalsIgnoringAsciiCase(trimSpaceTab(list.substr(0, comma)), token)) {
      return true;
    }
    if (comma == std::string_view::npos) {
      return false;
    }
    list.remove_prefix(comma + 1);
  }
}

std::optional<uint64_t> parseDecimal(std::string_view digits) {
  if (digits.empty()) {
    return std::nullopt;
  }
  uint64_t value = 0;
  const auto [ptr, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars reports a value past 2^64 - 1 as an error, and the end-pointer test rejects
  // trailing bytes, as in "12a".
  if (ec != std::errc() || ptr != digits.data() + digits.size() ||
      digits[0] == '+' || digits[0] == '-') {
    return std::nullopt;
  }
  return value;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  // substr clamps at the end of `s`, so a longer prefix just compares unequal.
  return s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  // The length test comes first because substr throws std::out_of_range for a start past the end.
  return s.size() >= suffix.size() &&
         s.substr(s.size() - suffix.size()) == suffix;
}

bool containsText(std::string_view haystack, std::string_view needle) {
  // An empty needle counts as found, even in an empty haystack, so memmem only ever sees a
  // non-empty needle.
  if (needle.empty()) {
    return true;
  }
  return memmem(haystack.data(), haystack.size(), needle.data(),
                needle.size()) != nullptr;
}

}  // namespace skill
