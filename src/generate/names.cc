// Name derivation for skills and tools.
#include "generate/names.h"

#include "core/path.h"
#include "core/utf8.h"

namespace skill {
namespace {

// Shapes loose user text into names. slugify and normalizeToolName both lower the text with
// toLowerUnicode and then replace what falls outside their allowed set. slugify works on bytes and
// turns each run into a single "-", while normalizeToolName decodes the text and writes one "_"
// per character. stripDomain, deriveDefaultName and ensureTrailNewline only trim, cut or append.
// The two key listers walk an ArgMap in its insertion order.
bool isSlugChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool isToolChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view trimChar(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) {
    s.remove_prefix(1);
  }
  while (!s.empty() && s.back() == c) {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

std::string slugify(std::string_view s) {
  const std::string lowered = toLowerUnicode(s);
  // Every byte of a non-ASCII character falls outside the allowed set, so a
  // byte-wise run of disallowed bytes is exactly a run of such characters.
  std::string dashed;
  dashed.reserve(lowered.size());
  bool inRun = false;
  for (char ch : lowered) {
    const auto c = static_cast<unsigned char>(ch);
    if (isSlugChar(c)) {
      dashed.push_back(ch);
      inRun = false;
    } else if (!inRun) {
      dashed.push_back('-');
      inRun = true;
    }
  }
  const std::string_view trimmed = trimChar(dashed, '-');
  std::string out;
  out.reserve(trimmed.size());
  for (char ch : trimmed) {
    // A "-" from the input next to a replaced run leaves two dashes: "a -b" becomes "a--b" in the
    // first pass, and this pass reduces it to "a-b".
    if (ch == '-' && !out.empty() && out.back() == '-') {
      continue;
    }
    out.push_back(ch);
  }
  if (out.empty()) {
    return "skill";
  }
  if (out.size() > 56) {
    out.resize(56);
  }
  return out;
}

std::string normalizeToolName(std::string_view v, std::string_view fallback) {
  std::string spaced(v);
  for (char& ch : spaced) {
    // "-" and " " become "_" before lowering; other disallowed ASCII bytes are mapped to "_" in
    // the loop below.
    if (ch == '-' || ch == ' ') {
      ch = '_';
    }
  }
  const std::string lowered = toLowerUnicode(spaced);
  const std::string_view trimmed = trimView(lowered);
  // One "_" for every character outside the allowed set, multi-byte and
  // invalid bytes alike counting as single characters.
  std::string mapped;
  mapped.reserve(trimmed.size());
  size_t i = 0;
  while (i < trimmed.size()) {
    const auto c = static_cast<unsigned char>(trimmed[i]);
    if (c < 0x80) {
      mapped.push_back(isToolChar(c) ? static_cast<char>(c) : '_');
      ++i;
      continue;
    }
    // "Größe" lowers to "größe" and maps to "gr__e": each of "ö" and "ß" is two bytes but gives
    // one "_".
    mapped.push_back('_');
    i += decodeChar(trimmed, i).Width;
  }
  // Only the ends are trimmed; inner runs of "_" are kept, unlike the dashes in slugify.
  const std::string_view name = trimChar(mapped, '_');
  if (name.empty()) {
    return std::string(fallback);
  }
  // With the fallback "tool", "3d" becomes "tool_3d".
  if (name[0] >= '0' && name[0] <= '9') {
    std::string out(fallback);
    out.push_back('_');
    out.append(name);
    return out;
  }
  return std::string(name);
}

std::string stripDomain(std::string_view raw) {
  std::string_view s = trimView(raw);
  if (s.empty()) {
    return "";
  }
  if (startsWith(s, "http://")) {
    s.remove_prefix(7);
  }
  if (startsWith(s, "https://")) {
    s.remove_prefix(8);
  }
  const size_t slash = s.find('/');
  if (slash != std::string_view::npos) {
    s = s.substr(0, slash);
  }
  return std::string(s);
}

std::string deriveDefaultName(std::string_view skillName,
                              std::string_view jsPath) {
  if (!skillName.empty()) {
    return std::string(skillName);
  }
  if (jsPath.empty()) {
    return "converted-skill";
  }
  std::string base = lastPathElement(jsPath);
  // Only the last extension is cut, so "a.b.js" gives "a.b"; a name such as ".env" becomes empty.
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) {
    base.resize(dot);
  }
  return base;
}

StringList keysFromMap(const ArgMap& m) {
  StringList keys;
  keys.reserve(m.size());
  for (const auto& [name, description] : m) {
    keys.push_back(name);
  }
  return keys;
}

JsonValue keysAsJsonArray(const ArgMap& m) {
  JsonValue keys = JsonValue::array();
  // The names are appended straight into the array the value holds, with room reserved for all of
  // them.
  auto& items = keys.get_ref<JsonValue::array_t&>();
  items.reserve(m.size());
  for (const auto& [name, description] : m) {
    items.emplace_back(name);
  }
  return keys;
}

std::string ensureTrailNewline(std::string s) {
  // An empty string also gains the line feed and becomes "\n".
  if (s.empty() || s.back() != '\n') {
    s.push_back('\n');
  }
  return s;
}

}  // namespace skill
