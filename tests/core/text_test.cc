// Tests for trimming, list normalisation and integer reading.
#include "core/text.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace skill {
namespace {

// Every Unicode white-space character, ASCII ones first.
const std::string kAllSpaces =
    "\t\n\v\f\r \xC2\x85\u00A0\u1680"
    "\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A"
    "\u2028\u2029\u202F\u205F\u3000";

TEST(TextTest, TrimAndIsBlank) {
  struct Case {
    std::string Input;
    std::string Want;
  };
  const Case cases[] = {
      {"", ""},                              // empty
      {"  a b  ", "a b"},                    // inner blanks stay
      {kAllSpaces + "x" + kAllSpaces, "x"},  // every white-space kind
      {kAllSpaces, ""},                      // white space only
      {"\u200Ba\u200B", "\u200Ba\u200B"},    // U+200B is not space
      {"\uFEFFa", "\uFEFFa"},                // U+FEFF is not space
      {" \x85 ", "\x85"},         // bare 0x85 byte is invalid, not U+0085
      {" \xA0", "\xA0"},          // bare 0xA0 byte likewise
      {"\xC2 ", "\xC2"},          // truncated sequence at the end
      {" \xE3\x80", "\xE3\x80"},  // truncated U+3000 is not space
      {"\x80\u3000", "\x80"},     // trailing U+3000 after a bad byte
      {"中文\u3000", "中文"},     // full-width space after CJK
      {"\x1C\x1D\x1E\x1F",
       "\x1C\x1D\x1E\x1F"},  // ASCII separators are not space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim(c.Input), c.Want) << ::testing::PrintToString(c.Input);
    EXPECT_EQ(trimView(c.Input), c.Want) << ::testing::PrintToString(c.Input);
    EXPECT_EQ(isBlank(c.Input), c.Want.empty())
        << ::testing::PrintToString(c.Input);
  }
}

TEST(TextTest, FirstNonEmpty) {
  EXPECT_EQ(firstNonEmpty({}), "");
  EXPECT_EQ(firstNonEmpty({"", " \t", "\xE3\x80\x80"}), "");
  EXPECT_EQ(firstNonEmpty({"  ", " b ", "c"}), "b");
  EXPECT_EQ(firstNonEmpty({"a", "b"}), "a");
}

TEST(TextTest, DedupeStrings) {
  struct Case {
    StringList Input;
    StringList Want;
  };
  const Case cases[] = {
      {{}, {}},  // empty
      {{" a ", "b", "a", "  ", "", "B", "b "},
       {"a", "b", "B"}},                  // trim, drop, case-sensitive
      {{"\xE3\x80\x80x", "x\t"}, {"x"}},  // Unicode white space trimmed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dedupeStrings(c.Input), c.Want)
        << ::testing::PrintToString(c.Input);
  }
}

TEST(TextTest, ParseCommaValues) {
  struct Case {
    std::string Input;
    StringList Want;
  };
  const Case cases[] = {
      {"a, b，a ,, c",
       {"a", "b", "c"}},        // full-width comma, repeat, empty piece
      {",,,", {}},              // commas only
      {"   ", {}},              // blank
      {"", {}},                 // empty
      {"单个", {"单个"}},       // one value
      {"x ，，y", {"x", "y"}},  // two full-width commas
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseCommaValues(c.Input), c.Want) << c.Input;
  }
}

TEST(TextTest, ParseIntAndMillis) {
  struct Case {
    std::string Input;
    int64_t Int;
    int64_t Seconds;
  };
  const Case cases[] = {
      {" -42 ", -42, 0},  // surrounding blanks, negative
      {"+7", 7, 1},       // explicit plus
      {"0", 0, 0},        // zero
      {"", 0, 0},         // empty
      {"-", 0, 0},        // sign alone
      {"+-1", 0, 0},      // two signs
      {"1_000", 0, 0},    // digit separator
      {"0x10", 0, 0},     // base prefix
      {"4.2", 0, 0},      // decimal point
      {"1 2", 0, 0},      // inner blank
      {"abc", 0, 0},      // letters
      {"１２", 0, 0},     // full-width digits
      {"007", 7, 1},      // leading zeros
      {"999", 999, 1},    // below a second
      {"1999", 1999, 1},  // truncated
      {"2000", 2000, 2},  // whole seconds
      {"-5", -5, 0},      // negative millis
      {"9223372036854775807", std::numeric_limits<int64_t>::max(),
       9223372036854775},  // largest value
      {"-9223372036854775808", std::numeric_limits<int64_t>::min(),
       0},                             // smallest
      {"9223372036854775808", 0, 0},   // just out of range
      {"-9223372036854775809", 0, 0},  // just out of range below
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseInt(c.Input), c.Int) << c.Input;
    EXPECT_EQ(parseMillisToSeconds(c.Input), c.Seconds) << c.Input;
  }
}

// The helpers for protocol texts: only ASCII letters fold, list elements
// are whole tokens, and a strict decimal takes digits and nothing else.
TEST(TextTest, ProtocolHelpers) {
  EXPECT_TRUE(equalsIgnoringAsciiCase("Keep-Alive", "keep-alive"));
  EXPECT_FALSE(equalsIgnoringAsciiCase("keep-alive", "keep-alive "));
  EXPECT_FALSE(equalsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));  // É, é
  EXPECT_TRUE(startsWithIgnoringAsciiCase("<!doctype html>", "<!DOCTYPE"));
  EXPECT_FALSE(startsWithIgnoringAsciiCase("<!doc", "<!DOCTYPE"));

  struct ListCase {
    std::string List;
    bool Has;  // holds "close"
  } lists[] = {
      {"close", true},    {" Close ", true},     {"keep-alive, close", true},
      {"\tclose,", true}, {"closed", false},     {"xclose", false},
      {"", false},        {"keep-alive", false}, {"clo se", false},
  };
  for (const ListCase& c : lists) {
    EXPECT_EQ(hasListToken(c.List, "close"), c.Has) << c.List;
  }

  struct DecimalCase {
    std::string Text;
    std::optional<uint64_t> Want;
  } decimals[] = {
      {"0", 0},
      {"8787", 8787},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+5", std::nullopt},
      {"-5", std::nullopt},
      {" 5", std::nullopt},
      {"5x", std::nullopt},
  };
  for (const DecimalCase& c : decimals) {
    EXPECT_EQ(parseDecimal(c.Text), c.Want) << c.Text;
  }
}

TEST(TextTest, FirstNonZeroInt) {
  EXPECT_EQ(firstNonZeroInt({0, -3, 7, 9}), 7);
  EXPECT_EQ(firstNonZeroInt({}), 0);
  EXPECT_EQ(firstNonZeroInt({0, -1}), 0);
}

TEST(TextTest, OrPlaceholder) {
  EXPECT_EQ(orPlaceholder("  x ", "d"), "  x ");
  EXPECT_EQ(orPlaceholder(" ", "d"), "d");
  EXPECT_EQ(orPlaceholder("", "未设置"), "未设置");
  EXPECT_EQ(orPlaceholder("\xE3\x80\x80", "参数"), "参数");
}

TEST(TextTest, ReplaceAllAndTests) {
  EXPECT_EQ(replaceAll("a-b--c", "-", "+"), "a+b++c");
  EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");  // left to right, no overlap
  EXPECT_EQ(replaceAll("abc", "x", "y"), "abc");
  EXPECT_EQ(replaceAll("", "x", "y"), "");
  EXPECT_EQ(replaceAll("x", "x", ""), "");

  EXPECT_TRUE(startsWith("https://a", "https://"));
  EXPECT_FALSE(startsWith("http", "https://"));
  EXPECT_TRUE(startsWith("a", ""));
  EXPECT_TRUE(endsWith("a.js", ".js"));
  EXPECT_FALSE(endsWith("js", ".js"));

  EXPECT_TRUE(containsText("document.querySelector", "query"));
  EXPECT_FALSE(containsText("abc", "abcd"));
  EXPECT_TRUE(containsText("", ""));
  EXPECT_FALSE(containsText("", "a"));
  const std::string big = std::string(1 << 20, 'a') + "b";
  EXPECT_TRUE(containsText(big, std::string(1000, 'a') + "b"));
}

}  // namespace
}  // namespace skill
