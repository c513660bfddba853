// Escaping for double-quoted TOML and YAML values.
#include "generate/quoted_text.h"

#include <cstdio>

#include "core/utf8.h"

namespace skill {

std::string quoteEscaped(std::string_view v, bool (*escapeAsCode)(char32_t)) {
  std::string out;
  out.reserve(v.size() + 2);
  out.push_back('"');
  size_t pos = 0;
  while (pos < v.size()) {
    const DecodedChar c = decodeChar(v, pos);
    const char32_t cp = c.CodePoint;
    if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\b') {
      out += "\\b";
    } else if (cp == '\f') {
      out += "\\f";
    } else if (escapeAsCode(cp)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp));
      out += buf;
    } else if (c.Width == 1 && cp == kReplacementChar) {
      appendUtf8(out, kReplacementChar);
    } else {
      out.append(v.substr(pos, c.Width));
    }
    pos += c.Width;
  }
  out.push_back('"');
  return out;
}

}  // namespace skill
