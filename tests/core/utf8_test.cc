// Tests for UTF-8 decoding, validation, white-space classes and lower-casing.
#include "core/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace skill {
namespace {

TEST(Utf8Test, DecodeChar) {
  struct Case {
    std::string Input;
    size_t Pos;
    char32_t CodePoint;
    size_t Width;
  };
  const Case cases[] = {
      {"a", 0, 'a', 1},                      // ASCII
      {"\x7f", 0, 0x7F, 1},                  // DEL is ASCII
      {"x\xC3\xA9", 1, 0xE9, 2},             // two bytes, not at the start
      {"\xE4\xB8\xAD", 0, 0x4E2D, 3},        // three bytes
      {"\xF0\x9F\x98\x80", 0, 0x1F600, 4},   // four bytes
      {"\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4},  // highest code point
      {"\xEF\xBB\xBF", 0, 0xFEFF, 3},        // byte-order mark is a character
      {"\x80", 0, kReplacementChar, 1},      // lone continuation byte
      {"\xC0\x80", 0, kReplacementChar, 1},  // overlong NUL
      {"\xC1\xBF", 0, kReplacementChar, 1},  // overlong two-byte form
      {"\xE0\x80\xAF", 0, kReplacementChar, 1},      // overlong three-byte form
      {"\xF0\x80\x80\xAF", 0, kReplacementChar, 1},  // overlong four-byte form
      {"\xED\xA0\x80", 0, kReplacementChar, 1},      // surrogate U+D800
      {"\xED\xBF\xBF", 0, kReplacementChar, 1},      // surrogate U+DFFF
      {"\xED\x9F\xBF", 0, 0xD7FF, 3},  // just below the surrogates
      {"\xF4\x90\x80\x80", 0, kReplacementChar, 1},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, kReplacementChar, 1},  // lead byte beyond F4
      {"\xFF", 0, kReplacementChar, 1},              // never valid
      {"\xC3", 0, kReplacementChar, 1},              // truncated two-byte
      {"\xE4\xB8", 0, kReplacementChar, 1},          // truncated three-byte
      {"\xF0\x9F\x98", 0, kReplacementChar, 1},      // truncated four-byte
      {"\xE4\xB8x", 0, kReplacementChar, 1},         // bad continuation
      {"\xC3\xA9", 1, kReplacementChar, 1},          // decoding from the middle
  };
  for (const Case& c : cases) {
    const DecodedChar d = decodeChar(c.Input, c.Pos);
    EXPECT_EQ(d.CodePoint, c.CodePoint) << ::testing::PrintToString(c.Input);
    EXPECT_EQ(d.Width, c.Width) << ::testing::PrintToString(c.Input);
  }
}

TEST(Utf8Test, AppendUtf8RoundTrips) {
  const char32_t points[] = {0,      0x7F,   0x80,    0x7FF,   0x800,
                             0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
  for (char32_t cp : points) {
    std::string s;
    appendUtf8(s, cp);
    const DecodedChar d = decodeChar(s, 0);
    EXPECT_EQ(d.CodePoint, cp) << static_cast<uint32_t>(cp);
    EXPECT_EQ(d.Width, s.size()) << static_cast<uint32_t>(cp);
  }
}

TEST(Utf8Test, ValidateAndSanitize) {
  struct Case {
    std::string Input;
    bool Valid;
    std::string Sanitized;
  };
  const Case cases[] = {
      {"", true, ""},  // empty
      {"abc 中文 \xF0\x9F\x98\x80", true,
       "abc 中文 \xF0\x9F\x98\x80"},  // mixed
      {"a\xFFz", false, "a\uFFFDz"},  // one bad byte
      {"\xC0\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: two replacements
      {"\xED\xA0\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: one per byte
      {"ok\xE4\xB8", false,
       "ok\xEF\xBF\xBD\xEF\xBF\xBD"},  // truncated at the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidUtf8(c.Input), c.Valid)
        << ::testing::PrintToString(c.Input);
    EXPECT_EQ(sanitizeUtf8(c.Input), c.Sanitized)
        << ::testing::PrintToString(c.Input);
  }
}

TEST(Utf8Test, IsUnicodeSpace) {
  const char32_t spaces[] = {'\t',   '\n',   '\v',   '\f',   '\r',   ' ',
                             0x85,   0xA0,   0x1680, 0x2000, 0x2005, 0x200A,
                             0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t cp : spaces) {
    EXPECT_TRUE(isUnicodeSpace(cp)) << std::hex << static_cast<uint32_t>(cp);
  }
  const char32_t others[] = {0,
                             'a',
                             0x1C,
                             0x1F,
                             0x7F,
                             0x84,
                             0x180E,
                             0x200B,
                             0x2060,
                             0xFEFF,
                             kReplacementChar};
  for (char32_t cp : others) {
    EXPECT_FALSE(isUnicodeSpace(cp)) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(Utf8Test, ToLowerUnicode) {
  struct Case {
    std::string Input;
    std::string Want;
  };
  const Case cases[] = {
      {"", ""},                                    // empty
      {"Hello, World! 123", "hello, world! 123"},  // ASCII fast path
      {"@AZ[`az{", "@az[`az{"},      // neighbours of the letter ranges
      {"ÀÉÎ", "àéî"},                // Latin-1 letters
      {"\xE2\x84\xAA", "k"},         // Kelvin sign to ASCII k
      {"İ", "i"},                    // simple mapping of U+0130
      {"ΣΑ", "σα"},                  // no final-sigma rule
      {"ДОМ", "дом"},                // Cyrillic
      {"Ⱥ", "ⱥ"},                    // lower case is one byte longer
      {"中文ß", "中文ß"},            // no case: unchanged
      {"A\xFFZ\xC3", "a\xFFz\xC3"},  // invalid bytes copied as they are
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, outside the BMP
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toLowerUnicode(c.Input), c.Want)
        << ::testing::PrintToString(c.Input);
  }
}

}  // namespace
}  // namespace skill
