// Escaping for double-quoted TOML and YAML values.
#include "generate/quoted_text.h"

#include <cstdio>

#include "core/utf8.h"

namespace skill {
namespace {

// Printable ASCII that neither format escapes.
bool isPlain(char c) { return c >= 0x20 && c < 0x7F && c != '\\' && c != '"'; }

}  // namespace

void appendQuoteEscaped(std::string& out, std::string_view v,
                        bool (*escapeAsCode)(char32_t)) {
  out.push_back('"');
  size_t pos = 0;
  while (pos < v.size()) {
    // Characters kept as they are go in as one piece: a document with a
    // line per argument holds millions of these values.
    size_t run = pos;
    while (run < v.size()) {
      if (isPlain(v[run])) {
        ++run;
        continue;
      }
      if (static_cast<unsigned char>(v[run]) < 0x80) {
        break;
      }
      const DecodedChar c = decodeChar(v, run);
      if (c.Width == 1 || escapeAsCode(c.CodePoint)) {
        break;
      }
      run += c.Width;
    }
    out.append(v, pos, run - pos);
    pos = run;
    if (pos == v.size()) {
      break;
    }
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
      char buf[12];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp));
      out += buf;
    } else if (c.Width == 1 && cp == kReplacementChar) {
      appendUtf8(out, kReplacementChar);
    } else {
      out.append(v, pos, c.Width);
    }
    pos += c.Width;
  }
  out.push_back('"');
}

std::string quoteEscaped(std::string_view v, bool (*escapeAsCode)(char32_t)) {
  std::string out;
  out.reserve(v.size() + 2);
  appendQuoteEscaped(out, v, escapeAsCode);
  return out;
}

}  // namespace skill
