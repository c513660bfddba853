// TOML well-formedness through toml++.
#include "generate/toml_check.h"

#include "core/utf8.h"
#include "generate/toml_library.h"

namespace skill {

namespace {

// Adding this to a flagged code point moves it into plane 15: the largest one, U+FEFE, becomes
// U+FFEFE, still inside that plane.
constexpr char32_t kSafePlane = 0xF0000;

bool unsafeForToml(char32_t cp) {
  return (cp >= 0xA1 && cp <= 0x499) ||
         (cp >= 0x2C6E && cp <= 0x3067 && cp != 0x3000) ||
         (cp >= 0xFB06 && cp <= 0xFEFE);
}

// Copies `text`, passing each decoded character outside ASCII through
// `map`; bytes that do not decode are copied as they are.
template <typename Map>
std::string mapChars(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(text[i++]);
      continue;
    }
    const DecodedChar c = decodeChar(text, i);
    // A replacement character of width one marks a byte that does not decode; copying it raw keeps
    // invalid UTF-8 byte for byte, while a real U+FFFD (width three) goes through the map.
    if (c.CodePoint == kReplacementChar && c.Width == 1) {
      out.push_back(text[i++]);
      continue;
    }
    appendUtf8(out, map(c.CodePoint));
    i += c.Width;
  }
  return out;
}

}  // namespace

std::string tomlSafeText(std::string_view text) {
  return mapChars(text, [](char32_t cp) {
    return unsafeForToml(cp) ? kSafePlane + cp : cp;
  });
}

std::string tomlRestoredText(std::string_view text) {
  return mapChars(text, [](char32_t cp) {
    // Only code points whose unshifted value is flagged are shifted back, so U+F0041 stays as it
    // is.
    return cp > kSafePlane && unsafeForToml(cp - kSafePlane) ? cp - kSafePlane
                                                             : cp;
  });
}

bool isValidToml(std::string_view text) {
  // With exceptions off, the parse result converts to true only when parsing succeeded.
  const toml::parse_result parsed = toml::parse(tomlSafeText(text));
  return static_cast<bool>(parsed);
}

}  // namespace skill
