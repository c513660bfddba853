// Plain references for the scans that run over a whole script, for the
// tests and the fuzz target that check the fast versions against them: the
// word scan against lower-casing and searching word by word, the JSON
// string escape against escaping one character at a time, and the
// argument-read scanner against the regular expression that documents it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "core/text.h"
#include "core/utf8.h"
#include "generate/script_analysis.h"

namespace skill::reference {

// Which of scriptWordList() the script holds once lower-cased, word by word.
inline std::vector<char> wordsByLowering(std::string_view script) {
  const std::string lowered = toLowerUnicode(script);
  std::vector<char> present;
  for (const std::string& word : scriptWordList()) {
    present.push_back(containsText(lowered, word));
  }
  return present;
}

// appendJsonString's rules applied one character at a time.
inline std::string escapedByCharacter(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const DecodedChar c = decodeChar(s, i);
    const std::string_view bytes = s.substr(i, c.Width);
    i += c.Width;
    const char* letter = nullptr;
    switch (c.CodePoint) {
      case '"':
        letter = "\\\"";
        break;
      case '\\':
        letter = "\\\\";
        break;
      case '\b':
        letter = "\\b";
        break;
      case '\f':
        letter = "\\f";
        break;
      case '\n':
        letter = "\\n";
        break;
      case '\r':
        letter = "\\r";
        break;
      case '\t':
        letter = "\\t";
        break;
      default:
        break;
    }
    const bool invalid = c.Width == 1 && c.CodePoint == kReplacementChar;
    if (letter != nullptr) {
      out += letter;
    } else if (invalid || c.CodePoint < 0x20 || c.CodePoint == '<' ||
               c.CodePoint == '>' || c.CodePoint == '&' ||
               c.CodePoint == 0x2028 || c.CodePoint == 0x2029) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x",
                    static_cast<unsigned>(c.CodePoint));
      out += escape;
    } else {
      out += bytes;
    }
  }
  return out + "\"";
}

// The names the documented expression finds, searched as arg_reads.h says.
inline std::vector<std::string> readsByExpression(std::string_view script) {
  static const RE2 re = [] {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    return RE2(
        R"(\bargs\.([A-Za-z_][A-Za-z0-9_]*)\b)"
        R"(|\{\s*([A-Za-z_][A-Za-z0-9_]*(?:\s*,\s*[A-Za-z_][A-Za-z0-9_]*)*)\s*\}\s*=\s*args)",
        options);
  }();
  std::vector<std::string> names;
  const re2::StringPiece text(script.data(), script.size());
  re2::StringPiece groups[3];
  size_t pos = 0;
  while (pos < script.size() &&
         re.Match(text, pos, script.size(), RE2::UNANCHORED, groups, 3)) {
    const size_t end = static_cast<size_t>(groups[0].data() - script.data()) +
                       groups[0].size();
    if (groups[1].data() != nullptr) {
      names.emplace_back(groups[1].data(), groups[1].size());
      pos = end;
      continue;
    }
    std::string_view list(groups[2].data(), groups[2].size());
    while (true) {
      const size_t comma = list.find(',');
      names.emplace_back(trimView(list.substr(0, comma)));
      if (comma == std::string_view::npos) {
        break;
      }
      list.remove_prefix(comma + 1);
    }
    pos = end - 4;  // the closing "args" may begin a member read
  }
  return names;
}

}  // namespace skill::reference
