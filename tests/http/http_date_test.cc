// HTTP dates: the one form written and the three forms read.
#include "http/http_date.h"

#include <string>

#include <gtest/gtest.h>

namespace skill {
namespace {

// Writing is checked at the epoch and at one later instant. Reading is checked in the three
// accepted forms, which all name the same instant, and in near misses that must be refused:
// another zone name, an unknown month, trailing text and an empty string.
TEST(HttpDateTest, FormatAndParse) {
  EXPECT_EQ(formatHttpDate(1700000000), "Tue, 14 Nov 2023 22:13:20 GMT");
  EXPECT_EQ(formatHttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");

  struct Case {
    std::string text;
    bool ok;
    int64_t want;
  } cases[] = {
      {"Tue, 14 Nov 2023 22:13:20 GMT", true, 1700000000},
      {"Sunday, 06-Nov-94 08:49:37 GMT", true, 784111777},
      {"Sun Nov  6 08:49:37 1994", true, 784111777},
      {"Sun, 06 Nov 1994 08:49:37 GMT", true, 784111777},
      {"Sun, 06 Nov 1994 08:49:37 UTC", false, 0},
      {"Sun, 06 Foo 1994 08:49:37 GMT", false, 0},
      {"Sun, 06 Nov 1994 08:49:37 GMT trailing", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at zero and is compared only when parsing succeeds, so a failed parse may leave any
    // value in it.
    int64_t got = 0;
    EXPECT_EQ(parseHttpDate(c.text, &got), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(got, c.want) << c.text;
    }
  }
}

}  // namespace
}  // namespace skill
