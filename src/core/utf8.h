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
// character of width 1 and decodes to U+FFFD.
DecodedChar decodeChar(std::string_view s, size_t pos);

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
