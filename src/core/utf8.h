// UTF-8 decoding and Unicode character tests shared by the text helpers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skill {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedChar {
  char32_t CodePoint;  // kReplacementChar for an invalid byte
  size_t Width;        // bytes consumed; 1 for an invalid byte
};

// Decodes the character that starts at `pos` (which must be inside `s`).
// A byte that does not begin a valid, shortest-form UTF-8 sequence is one
// character of width 1 and decodes to U+FFFD. Defined here so that the
// escapers, which call it for every character outside ASCII, inline it.
inline DecodedChar decodeChar(std::string_view s, size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  const size_t left = s.size() - pos;
  const unsigned char b0 = p[0];
  if (b0 < 0x80) {
    return {b0, 1};
  }
  const auto isContinuation = [](unsigned char b) {
    return (b & 0xC0) == 0x80;
  };
  const DecodedChar invalid{kReplacementChar, 1};
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (left >= 2 && isContinuation(p[1])) {
      return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (p[1] & 0x3F)), 2};
    }
    return invalid;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3) {
      return invalid;
    }
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    if (p[1] < lo || p[1] > hi || !isContinuation(p[2])) {
      return invalid;
    }
    return {static_cast<char32_t>(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) |
                                  (p[2] & 0x3F)),
            3};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4) {
      return invalid;
    }
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (p[1] < lo || p[1] > hi || !isContinuation(p[2]) ||
        !isContinuation(p[3])) {
      return invalid;
    }
    return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) |
                                  ((p[2] & 0x3F) << 6) | (p[3] & 0x3F)),
            4};
  }
  return invalid;
}

// Appends the UTF-8 encoding of `cp` to `out`.
void appendUtf8(std::string& out, char32_t cp);

// True when every byte sequence in `s` is valid UTF-8.
bool isValidUtf8(std::string_view s);

// `s` with every invalid byte replaced by U+FFFD; `s` itself when valid.
std::string sanitizeUtf8(std::string_view s);

// Unicode white space: tab, line feed, vertical tab, form feed, carriage
// return, space, U+0085, U+00A0 and the Zs/Zl/Zp separators.
bool isUnicodeSpace(char32_t cp);

// The Unicode simple lower-case mapping applied character by character.
// Invalid bytes are copied unchanged. ASCII text takes a fast path.
std::string toLowerUnicode(std::string_view s);

}  // namespace skill
